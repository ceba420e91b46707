import { Link, useLocation } from "@tanstack/react-router";
import type { ReactNode } from "react";
import { useTranslation } from "react-i18next";
import type { SessionUser } from "@/start/session";
import { Alert, cn } from "@/ui";
import { useRights } from "./rights";
import { firstSettingsEntry, mayOpenSettingsEntry, settingsEntryOf, settingsMenu } from "./settings-menu";

function normalPath(path: string): string {
  return path.length > 1 && path.endsWith("/") ? path.slice(0, -1) : path;
}

/** The frame of every settings page: the settings navigation beside the page, or the "not granted" alert. */
export function SettingsFrame({ user, children }: { user: SessionUser; children: ReactNode }) {
  const { t } = useTranslation();
  const rights = useRights(user.role);
  const path = normalPath(useLocation().pathname);
  const entry = settingsEntryOf(path);
  const allowed = entry ? mayOpenSettingsEntry(entry, rights, user.role) : rights.holds("tenant.edit");
  const notGranted = <Alert tone="error">{t("settings.notGranted")}</Alert>;

  if (!allowed && firstSettingsEntry(rights, user.role) === undefined) {
    return <div className="mx-auto w-full max-w-3xl p-6">{notGranted}</div>;
  }

  const sections = settingsMenu
    .map((section) => ({ ...section, entries: section.entries.filter((item) => mayOpenSettingsEntry(item, rights, user.role)) }))
    .filter((section) => section.entries.length > 0);

  return (
    <div className="flex min-h-0 flex-1 flex-col md:flex-row">
      <nav aria-label={t("nav.settings")} className="shrink-0 border-b p-3 md:w-60 md:border-e md:border-b-0">
        {sections.map((section) => (
          <div key={section.title} className="mb-4 last:mb-0">
            <div className="px-2 pb-1 text-xs font-medium text-muted-foreground uppercase">{t(section.title)}</div>
            <ul className="grid gap-0.5">
              {section.entries.map((item) => (
                <li key={item.path}>
                  <Link
                    to={item.path}
                    aria-current={item.path === path ? "page" : undefined}
                    activeOptions={{ exact: true }}
                    className={cn(
                      "block rounded-md px-2 py-1.5 text-sm outline-none hover:bg-muted focus-visible:ring-[3px] focus-visible:ring-ring/50",
                      "aria-[current=page]:bg-accent aria-[current=page]:font-medium aria-[current=page]:text-accent-foreground",
                    )}
                  >
                    {t(item.label)}
                  </Link>
                </li>
              ))}
            </ul>
          </div>
        ))}
      </nav>
      <div className="min-w-0 flex-1">{allowed ? children : <div className="p-6">{notGranted}</div>}</div>
    </div>
  );
}
