// The root route's layout, the not-found page and the two root components of
// the desktop program's main window.

import { useIsMutating, useQueryClient, type Query } from "@tanstack/react-query";
import { Link, Outlet } from "@tanstack/react-router";
import { SearchX } from "lucide-react";
import { useEffect } from "react";
import { useTranslation } from "react-i18next";
import { platform } from "@/api";
import { toast } from "@/app-shell/toast";
import { Toaster } from "@/app-shell/toaster";
import { invokeShell, type DownloadNotice, type DownloadsBridge } from "@/desktop";
import { EmptyState, buttonClasses } from "@/ui";
import { isDesktopMainWindow } from "./window";

export function RootLayout() {
  const downloads = isDesktopMainWindow ? platform.downloads : null;
  return (
    <div className="min-h-screen bg-background text-foreground">
      {isDesktopMainWindow && <UpdateReporter />}
      {downloads && <DownloadNotices downloads={downloads} />}
      <Outlet />
      {/* At the root, so that signed-out pages (sign-in, consent) show their toasts too. */}
      <Toaster />
    </div>
  );
}

export function NotFoundPage() {
  const { t } = useTranslation();
  return (
    <main id="main" className="flex min-h-screen items-center justify-center p-6">
      <EmptyState
        icon={SearchX}
        title={<h1 className="text-base font-medium">{t("notFound.title")}</h1>}
        text={t("notFound.text")}
      >
        <Link to="/" search={{ view: "all" }} className={buttonClasses({ variant: "outline", className: "mt-2" })}>
          {t("notFound.home")}
        </Link>
      </EmptyState>
    </main>
  );
}

/** Turns the shell's download notices into toasts; renders nothing. */
export function DownloadNotices({ downloads }: { downloads: DownloadsBridge }) {
  const { t } = useTranslation();
  useEffect(() => {
    const onNotice = (notice: DownloadNotice) => {
      const named = notice.name !== null && notice.name !== "";
      if (!notice.success) {
        toast.error(named ? t("download.failed", { name: notice.name }) : t("download.failedNoName"));
        return;
      }
      const message = named ? t("download.saved", { name: notice.name }) : t("download.savedNoName");
      const id = notice.id;
      if (id === null) {
        toast.success(message);
        return;
      }
      toast.success(message, {
        action: {
          label: t("download.reveal"),
          run: () =>
            downloads.reveal(id).catch(() => {
              toast.error(t("download.revealFailed"));
            }),
        },
      });
    };
    downloads.watch(onNotice).catch(() => {});
  }, [downloads, t]);
  return null;
}

/** Query clients whose page has reported health; the client lives as long as the page. */
const reportedHealthy = new WeakSet<object>();

function isTicketListSuccess(query: Query): boolean {
  return query.queryKey[0] === "/tickets" && query.state.status === "success";
}

/**
 * Tells the shell whether data-changing requests are pending (it waits for
 * none before installing an update), and reports this version healthy once the
 * first ticket list has loaded. Renders nothing.
 */
export function UpdateReporter() {
  const client = useQueryClient();
  const busy = useIsMutating() > 0;

  useEffect(() => {
    invokeShell("update_activity", { busy }).catch(() => {});
  }, [busy]);

  useEffect(() => {
    if (reportedHealthy.has(client)) return;
    const cache = client.getQueryCache();
    const report = () => {
      reportedHealthy.add(client);
      invokeShell("update_healthy").catch(() => {});
    };
    if (cache.getAll().some(isTicketListSuccess)) {
      report();
      return;
    }
    const unsubscribe = cache.subscribe((event) => {
      if (reportedHealthy.has(client) || !isTicketListSuccess(event.query)) return;
      unsubscribe();
      report();
    });
    return unsubscribe;
  }, [client]);

  return null;
}
