// The conversation: message cards with notes woven in, gap lines and the outbox.

import { ChevronDown, ChevronRight, Paperclip } from "lucide-react";
import { useState, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { MessageBody } from "@/message";
import { Button, cn, formatDateTime } from "@/ui";
import type { CardMessage, OutboxEntry } from "./card";
import { gapText, type Gap } from "./rules";

export function senderOf(message: CardMessage, unknown: string): string {
  return message.from_name || message.from || unknown;
}

export function GapLine({ gap }: { gap: Gap }) {
  const { t, i18n } = useTranslation();
  const text = gapText(gap, t, i18n.language);
  if (!text) return null;
  return (
    <p data-gap={gap.kind} className="my-1 text-center text-xs text-muted-foreground">
      {text}
    </p>
  );
}

export interface MessageCardProps {
  ticket: string;
  message: CardMessage;
  initiallyOpen: boolean;
  /** The forward button among the body's tools, when forwarding is allowed. */
  forward?: ReactNode;
}

export function MessageCard({ ticket, message, initiallyOpen, forward }: MessageCardProps) {
  const { t, i18n } = useTranslation();
  const [open, setOpen] = useState(initiallyOpen);
  const sender = senderOf(message, t("reader.unknownSender"));
  const unverified = message.sender_check === "unverified";
  const outgoing = message.direction === "out";
  const badge = (Array.from(sender.trim())[0] ?? "?").toUpperCase();
  const name = t(open ? "reader.collapseMessage" : "reader.expandMessage", { sender }) + (unverified ? `. ${t("reader.unverifiedHint")}` : "");
  return (
    <article
      aria-label={t("reader.messageFrom", { sender })}
      data-message={message.id}
      className={cn("rounded-md border bg-card", outgoing && "border-s-4 border-s-primary")}
    >
      <div className="relative flex w-full items-start gap-3 rounded-md p-3 text-start">
        <button type="button" aria-expanded={open} onClick={() => setOpen((v) => !v)} className="absolute inset-0 rounded-md outline-none focus-visible:ring-2 focus-visible:ring-ring/50">
          <span className="sr-only">{name}</span>
        </button>
        <span aria-hidden className={cn("flex size-8 shrink-0 items-center justify-center rounded-full text-sm font-medium", outgoing ? "bg-primary text-primary-foreground" : "bg-muted")}>
          {badge}
        </span>
        <span className="flex min-w-0 flex-1 flex-col gap-0.5 text-sm">
          <span className="flex flex-wrap items-baseline gap-2">
            <span className="font-medium">{sender}</span>
            {message.from_name && message.from && <span className="text-muted-foreground">{message.from}</span>}
            {unverified && (
              <span title={t("reader.unverifiedHint")} className="rounded bg-amber-100 px-1 text-xs text-amber-900">
                {t("reader.unverified")}
              </span>
            )}
            {outgoing && <span className="text-xs text-muted-foreground">{t("reader.outgoing")}</span>}
            {message.sent_at && (
              <time className="ms-auto text-xs text-muted-foreground" dateTime={message.sent_at}>
                {formatDateTime(message.sent_at, i18n.language)}
              </time>
            )}
          </span>
          <span className="text-xs text-muted-foreground">
            {t("reader.to")}: {(message.to ?? []).join(", ")}
            {(message.cc ?? []).length > 0 && (
              <>
                {" · "}
                {t("reader.cc")}: {message.cc!.join(", ")}
              </>
            )}
          </span>
          {message.has_attachments && (
            <span className="flex items-center gap-1 text-xs text-muted-foreground">
              <Paperclip aria-hidden className="size-3" />
              {t("reader.attachments")}
            </span>
          )}
        </span>
        {open ? <ChevronDown aria-hidden className="size-4" /> : <ChevronRight aria-hidden className="size-4" />}
      </div>
      {open && (
        <div className="border-t p-3">
          <MessageBody ticket={ticket} message={{ id: message.id, direction: message.direction, has_attachments: Boolean(message.has_attachments), sender_check: message.sender_check ?? null, body_text: message.body_text ?? null }} tools={forward} />
        </div>
      )}
    </article>
  );
}

const OUTBOX_ERRORS = new Set(["attachment_gone", "attachment_infected", "attachments_not_scanned"]);

export function OutboxCard({ entry }: { entry: OutboxEntry }) {
  const { t } = useTranslation();
  const failed = entry.status === "failed";
  const kind =
    entry.kind === "forward" ? t(entry.by_rule ? "reader.outbox.ruleForward" : "reader.outbox.forward") : entry.kind === "autoreply" ? t("reader.outbox.autoreply") : undefined;
  const error = failed && entry.last_error ? (OUTBOX_ERRORS.has(entry.last_error) ? t(`reader.outbox.error.${entry.last_error}`) : entry.last_error) : undefined;
  return (
    <article aria-label={t(failed ? "reader.outbox.failedLabel" : "reader.outbox.label")} data-outbox={entry.status} className={cn("rounded-md border border-dashed p-3 text-sm", failed && "border-destructive")}>
      <header className="flex flex-wrap gap-2 text-xs">
        <span className="font-medium">{t(`reader.outbox.${entry.status}`)}</span>
        {kind && <span>{kind}</span>}
        <span className="text-muted-foreground">
          {t("reader.to")}: {(entry.to ?? []).join(", ")}
        </span>
      </header>
      {error && <p className="mt-1 text-destructive">{error}</p>}
      {entry.body_text && <p className="mt-1 whitespace-pre-wrap">{entry.body_text}</p>}
    </article>
  );
}

export function ForwardButton({ onClick }: { onClick: () => void }) {
  const { t } = useTranslation();
  return (
    <Button variant="ghost" size="sm" onClick={onClick}>
      {t("reader.forward")}
    </Button>
  );
}
