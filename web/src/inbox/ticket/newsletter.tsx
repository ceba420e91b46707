// Marking a ticket as a newsletter (or back as a request), for the row menu and the reader.

import { useMutation, useQueryClient } from "@tanstack/react-query";
import { MailCheck, Newspaper } from "lucide-react";
import { useTranslation } from "react-i18next";
import type { TFunction } from "i18next";
import { MenuContent, MenuItem, MenuRoot, MenuSeparator, MenuSub, MenuSubContent, MenuSubTrigger, MenuTrigger } from "@/app-shell/menu";
import { useRights } from "@/app-shell/rights";
import { toast } from "@/app-shell/toast";
import { ApiError, getSettingsNewsletterSenders, getTickets, getTicketsByTicket, putTicketsByTicketNewsletter } from "@/public";
import { Button, undoShortcutLabel } from "@/ui";
import { sendBulk } from "../bulk/run";
import { ifMatch } from "./actions";

export interface NewsletterTicket {
  id: string;
  version?: number;
  /** The reason it counts as a newsletter, or nothing for a request. */
  newsletter?: string | null;
  last_from?: string | null;
  trash?: unknown;
}

export interface NewsletterChange {
  newsletter: boolean;
  remember?: "sender" | "domain";
}

export interface Viewer {
  id: string;
  role: string;
}

export function newsletterError(error: unknown, t: TFunction): string {
  if (error instanceof ApiError) {
    if (error.code === "ticket_in_trash") return t("trash.ticketInTrash");
    if (error.status === 403) return t("toast.forbidden");
    if (error.status === 412 || error.code === "version_conflict") return t("toast.conflict");
    if (error.status === 400) return t("newsletter.noSender");
  }
  return t("newsletter.failed");
}

/** PUT /tickets/{ticket}/newsletter with the version seen; it shows its own toasts. */
export function useNewsletterChange(ticket: NewsletterTicket) {
  const client = useQueryClient();
  const { t } = useTranslation();
  return useMutation({
    mutationKey: putTicketsByTicketNewsletter.mutationKey,
    mutationFn: (change: NewsletterChange) =>
      putTicketsByTicketNewsletter.fetch<{ moved?: number }>(
        ticket.id,
        change.remember ? { newsletter: change.newsletter, remember: change.remember } : { newsletter: change.newsletter },
        ifMatch(ticket.version),
      ),
    meta: { toastHandled: true },
    onSuccess: (answer, change) => {
      const moved = typeof answer?.moved === "number" ? answer.moved : 0;
      const base = t(change.newsletter ? "newsletter.movedIn" : "newsletter.movedOut");
      toast.success(moved > 0 ? `${base} ${t("newsletter.others", { count: moved })}` : base);
      void client.invalidateQueries({ queryKey: getTickets.queryKey() });
      void client.invalidateQueries({ queryKey: getTicketsByTicket.queryKey(ticket.id) });
      if (change.remember) void client.invalidateQueries({ queryKey: getSettingsNewsletterSenders.queryKey() });
    },
    onError: (error) => {
      toast.error(newsletterError(error, t));
      void client.invalidateQueries({ queryKey: getTicketsByTicket.queryKey(ticket.id) });
    },
  });
}

interface BulkLike {
  done?: number;
  results?: Array<{ id: string; outcome: string }>;
}

/** Trashes every newsletter from the sender, with an undo that restores what it moved. */
export function useTrashFromSender() {
  const client = useQueryClient();
  const { t } = useTranslation();
  const refresh = () => void client.invalidateQueries({ queryKey: getTickets.queryKey() });
  return async (sender: string) => {
    let answer: BulkLike;
    try {
      answer = await sendBulk(client, { action: "trash", filter: { view: "all", newsletters: true, contact: sender } });
    } catch {
      toast.error(t("newsletter.failed"));
      return;
    }
    refresh();
    const changed = (Array.isArray(answer.results) ? answer.results : []).filter((result) => result.outcome === "done").map((result) => ({ id: result.id }));
    const undo = async () => {
      try {
        const restored = await sendBulk(client, { action: "restore", tickets: changed });
        toast.success(t("bulk.done.restore", { count: restored.done ?? 0 }));
      } catch {
        toast.error(t("newsletter.failed"));
      }
      refresh();
    };
    toast.success(t("newsletter.trashedFromSender", { count: answer.done ?? 0, sender }), {
      action: changed.length > 0 ? { label: t("trash.undo"), shortcut: undoShortcutLabel(), run: undo } : undefined,
    });
  };
}

/** The newsletter entries of a menu (inside a submenu of the row menu). */
export function NewsletterEntries({ ticket, viewer, onChange }: { ticket: NewsletterTicket; viewer: Viewer; onChange?: () => void }) {
  const { t } = useTranslation();
  const rights = useRights(viewer.role);
  const change = useNewsletterChange(ticket);
  const trashFromSender = useTrashFromSender();
  const isNewsletter = Boolean(ticket.newsletter);
  const next = !isNewsletter;
  const run = (remember?: "sender" | "domain") => {
    change.mutate(remember ? { newsletter: next, remember } : { newsletter: next });
    onChange?.();
  };
  return (
    <>
      <MenuItem onClick={() => run()}>{t(isNewsletter ? "newsletter.notNewsletter" : "newsletter.toNewsletters")}</MenuItem>
      <MenuItem onClick={() => run("sender")}>{t(isNewsletter ? "newsletter.requestSender" : "newsletter.alwaysSender")}</MenuItem>
      {rights.holds("newsletters.edit") && (
        <MenuItem onClick={() => run("domain")}>{t(isNewsletter ? "newsletter.requestDomain" : "newsletter.alwaysDomain")}</MenuItem>
      )}
      {isNewsletter && ticket.last_from && (
        <>
          <MenuSeparator />
          <MenuItem onClick={() => void trashFromSender(ticket.last_from!)}>{t("newsletter.trashFromSender")}</MenuItem>
        </>
      )}
    </>
  );
}

/** "Newsletter" with its entries, as a submenu. */
export function NewsletterMenu({ ticket, viewer }: { ticket: NewsletterTicket; viewer: Viewer }) {
  const { t } = useTranslation();
  return (
    <MenuSub>
      <MenuSubTrigger>{t("newsletter.menu")}</MenuSubTrigger>
      <MenuSubContent>
        <NewsletterEntries ticket={ticket} viewer={viewer} />
      </MenuSubContent>
    </MenuSub>
  );
}

/** The reader header's switch: an icon button, and a small menu to remember the sender or the domain. */
export function NewsletterSwitch({ ticket, viewer, permissions }: { ticket: NewsletterTicket; viewer: Viewer; permissions: readonly string[] }) {
  const { t } = useTranslation();
  const rights = useRights(viewer.role);
  const change = useNewsletterChange(ticket);
  if (ticket.trash || !permissions.includes("reply")) return null;
  const isNewsletter = Boolean(ticket.newsletter);
  const label = t(isNewsletter ? "newsletter.notNewsletter" : "newsletter.toNewsletters");
  const Icon = isNewsletter ? MailCheck : Newspaper;
  return (
    <span className="inline-flex items-center">
      <Button variant="ghost" size="icon-sm" aria-label={label} title={label} disabled={change.isPending} onClick={() => change.mutate({ newsletter: !isNewsletter })}>
        <Icon aria-hidden />
      </Button>
      <MenuRoot>
        <MenuTrigger className="rounded-sm px-1 text-xs text-muted-foreground outline-none hover:bg-muted focus-visible:ring-2 focus-visible:ring-ring/50">
          {t("newsletter.rememberMenu")}
        </MenuTrigger>
        <MenuContent>
          <MenuItem onClick={() => change.mutate({ newsletter: !isNewsletter, remember: "sender" })}>
            {t(isNewsletter ? "newsletter.requestSender" : "newsletter.alwaysSender")}
          </MenuItem>
          {rights.holds("newsletters.edit") && (
            <MenuItem onClick={() => change.mutate({ newsletter: !isNewsletter, remember: "domain" })}>
              {t(isNewsletter ? "newsletter.requestDomain" : "newsletter.alwaysDomain")}
            </MenuItem>
          )}
        </MenuContent>
      </MenuRoot>
    </span>
  );
}
