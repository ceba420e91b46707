// The notification bell of the navigation.

import { Bell } from "lucide-react";
import { useCallback, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { getNotificationsUnreadCount } from "@/public";
import { cn } from "@/ui";
import { NotificationsPanel } from "./panel";
import { badgeText } from "./texts";

export function NotificationBell() {
  const { t } = useTranslation();
  const [open, setOpen] = useState(false);
  const bell = useRef<HTMLButtonElement>(null);
  // However the panel closes (Escape, its close button, a chosen notification), the focus comes back here.
  const close = useCallback(() => {
    setOpen(false);
    bell.current?.focus();
  }, []);
  const { data } = getNotificationsUnreadCount.useQuery<{ count?: number }>();
  const count = typeof data?.count === "number" ? data.count : 0;
  return (
    <div className="relative">
      <button
        ref={bell}
        type="button"
        aria-label={t("notifications.bell", { count })}
        aria-expanded={open}
        onClick={() => setOpen((value) => !value)}
        className={cn(
          "relative flex size-9 items-center justify-center rounded-lg text-muted-foreground outline-none",
          "hover:bg-muted hover:text-foreground focus-visible:ring-[3px] focus-visible:ring-ring/50 aria-expanded:bg-muted",
        )}
      >
        <Bell aria-hidden className="size-5" />
        {count > 0 && (
          <span
            aria-hidden
            data-badge
            className="absolute -end-0.5 -top-0.5 min-w-4 rounded-full bg-destructive px-1 text-center text-[0.65rem] leading-4 font-semibold text-white"
          >
            {badgeText(count)}
          </span>
        )}
      </button>
      {open && <NotificationsPanel onClose={close} />}
    </div>
  );
}
