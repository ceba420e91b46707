// The list of notifications under the bell.

import { useInfiniteQuery, useMutation, useQueryClient } from "@tanstack/react-query";
import { useNavigate } from "@tanstack/react-router";
import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { useUsersDirectory } from "@/app-shell/users";
import { getNotifications, postNotificationsRead, useIdempotencyKey } from "@/public";
import { cn } from "@/ui";
import type { NotificationsPage } from "../feed/notifier";

/** The kit's keyboard focus: a ring-coloured border and a 3-pixel ring at 50 %. */
const focusRing = "outline-none focus-visible:border-ring focus-visible:ring-[3px] focus-visible:ring-ring/50";
import { formatLocalDateTime } from "../list/format";
import { notificationLine, type NotificationItem } from "./texts";

function useNotificationPages(unread: boolean) {
  const params = unread ? { unread: true } : {};
  return useInfiniteQuery({
    queryKey: ["/notifications", params, "pages"],
    queryFn: ({ pageParam, signal }) =>
      getNotifications.fetch<NotificationsPage>({ ...params, limit: 50, ...(pageParam ? { cursor: pageParam } : {}) }, { signal }),
    initialPageParam: "",
    getNextPageParam: (last: NotificationsPage) => last.next_cursor ?? undefined,
  });
}

type ReadBody = { ids: string[] } | { until: string };

export function NotificationsPanel({ onClose }: { onClose: () => void }) {
  const { t, i18n } = useTranslation();
  const client = useQueryClient();
  const navigate = useNavigate();
  const { byId } = useUsersDirectory();
  const [unread, setUnread] = useState(false);
  const pages = useNotificationPages(unread);
  const keyFor = useIdempotencyKey();
  const mark = useMutation({
    mutationFn: (body: ReadBody) => postNotificationsRead.fetch(body, { headers: { "Idempotency-Key": keyFor(body) } }),
    meta: { toastHandled: true },
    onSuccess: () => {
      void client.invalidateQueries({ queryKey: ["/notifications"] });
      void client.invalidateQueries({ queryKey: ["/notifications/unread-count"] });
    },
  });
  const panel = useRef<HTMLDivElement>(null);
  const more = useRef<HTMLButtonElement>(null);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") onClose();
    };
    document.addEventListener("keydown", onKey);
    return () => document.removeEventListener("keydown", onKey);
  }, [onClose]);

  const { hasNextPage, isFetchingNextPage, fetchNextPage } = pages;
  const pageCount = pages.data?.pages.length ?? 0;
  useEffect(() => {
    const target = more.current;
    if (!target || !hasNextPage || isFetchingNextPage || typeof IntersectionObserver !== "function") return;
    const observer = new IntersectionObserver((entries) => {
      if (entries.some((entry) => entry.isIntersecting)) void fetchNextPage({ cancelRefetch: false });
    });
    observer.observe(target);
    return () => observer.disconnect();
  }, [hasNextPage, isFetchingNextPage, fetchNextPage, pageCount]);

  const items: NotificationItem[] = pages.data?.pages.flatMap((page) => page.items ?? []) ?? [];
  const until = pages.data?.pages[0]?.until ?? null;

  const actorOf = (item: NotificationItem) => {
    const actor = item.actor;
    if (actor?.type === "user") return (actor.id ? byId.get(actor.id)?.name : undefined) ?? t("notifications.actor.user");
    if (actor?.type === "rule") return t("notifications.actor.rule");
    if (actor?.type === "sla") return t("notifications.actor.sla");
    return t("notifications.actor.system");
  };

  const press = (item: NotificationItem) => {
    if (!item.read) mark.mutate({ ids: [item.id] });
    onClose();
    if (item.ticket_id) void navigate({ to: "/", search: { view: "all", ticket: item.ticket_id } });
    else if (item.object_type === "mail_account") void navigate({ to: "/settings/mailboxes" });
    else if (item.object_type === "webhook") void navigate({ to: "/settings/webhooks" });
    else if (item.object_type === "legal_check") void navigate({ to: "/legal-check", search: { check: item.object_id ?? undefined } as never });
  };

  return (
    <div
      ref={panel}
      role="dialog"
      aria-label={t("notifications.title")}
      className={cn(
        "absolute z-50 mt-2 flex max-h-[70dvh] w-[min(24rem,calc(100vw-1rem))] flex-col rounded-xl border bg-popover text-popover-foreground shadow-lg",
        "end-0 top-full lg:start-full lg:end-auto lg:top-auto lg:bottom-0 lg:ms-2 lg:mt-0",
      )}
    >
      <div className="flex items-center gap-2 border-b px-3 py-2">
        <h2 className="flex-1 font-semibold">{t("notifications.title")}</h2>
        <button
          type="button"
          aria-label={t("notifications.close")}
          onClick={onClose}
          className={cn("rounded-md border border-transparent px-2 text-lg leading-none hover:bg-muted", focusRing)}
        >
          ×
        </button>
      </div>
      <div className="flex items-center gap-3 border-b px-3 py-1.5 text-sm">
        <label className="flex items-center gap-1.5">
          <input type="checkbox" checked={unread} onChange={(event) => setUnread(event.target.checked)} />
          {t("notifications.unread")}
        </label>
        <button
          type="button"
          disabled={!until || mark.isPending}
          onClick={() => until && mark.mutate({ until })}
          className={cn("ms-auto rounded-md border border-transparent px-2 py-0.5 text-primary hover:bg-muted disabled:opacity-50", focusRing)}
        >
          {t("notifications.readAll")}
        </button>
      </div>
      <div className="min-h-0 flex-1 overflow-y-auto">
        {mark.isError && <p role="alert" className="px-3 py-2 text-sm text-destructive-text">{t("notifications.readError")}</p>}
        {pages.isPending ? (
          <p className="px-3 py-4 text-sm text-muted-foreground">{t("notifications.loading")}</p>
        ) : pages.isError ? (
          <p role="alert" className="px-3 py-4 text-sm text-destructive-text">{t("notifications.error")}</p>
        ) : items.length === 0 ? (
          <p className="px-3 py-4 text-sm text-muted-foreground">{t("notifications.empty")}</p>
        ) : (
          <ul className="grid">
            {items.map((item) => (
              <li key={item.id}>
                <button
                  type="button"
                  data-read={item.read || undefined}
                  onClick={() => press(item)}
                  className={cn(
                    "grid w-full gap-0.5 border-b px-3 py-2 text-start text-sm hover:bg-muted focus-visible:bg-muted focus-visible:ring-inset",
                    focusRing,
                    item.read ? "text-muted-foreground" : "font-semibold",
                  )}
                >
                  <span>{notificationLine(item, t)}</span>
                  <span className="text-xs font-normal text-muted-foreground">
                    {actorOf(item)} · {formatLocalDateTime(Date.parse(item.updated_at), i18n.language)}
                  </span>
                </button>
              </li>
            ))}
          </ul>
        )}
        {hasNextPage && !pages.isError && (
          <div className="flex justify-center p-2">
            <button
              ref={more}
              type="button"
              disabled={isFetchingNextPage}
              onClick={() => void fetchNextPage({ cancelRefetch: false })}
              className={cn("rounded-md border border-transparent px-3 py-1 text-sm text-primary hover:bg-muted disabled:opacity-60", focusRing)}
            >
              {isFetchingNextPage ? t("notifications.loading") : t("notifications.more")}
            </button>
          </div>
        )}
      </div>
    </div>
  );
}
