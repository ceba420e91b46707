// Pieces the forward and new-mail dialogs share: the modal frame with its sticky footer, address
// fields, the format select, and the upload tool with its size line.

import { useQueryClient, type QueryClient } from "@tanstack/react-query";
import { Loader2, Paperclip, X } from "lucide-react";
import { useId, useRef, useState, type ReactNode, type RefObject } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "@/app-shell/toast";
import { ApiError } from "@/public";
import { Button, Checkbox, cn, formatFileSize, inputClasses, Select, useModal } from "@/ui";
import type { MailFormat, UploadEntry } from "./rules";

export function MailDialog({
  title,
  busy,
  onClose,
  footer,
  children,
  focus,
}: {
  title: string;
  busy: boolean;
  onClose: () => void;
  footer: ReactNode;
  children: ReactNode;
  focus?: RefObject<HTMLElement | null>;
}) {
  const { t } = useTranslation();
  const close = useRef<HTMLButtonElement>(null);
  const dialog = useModal(focus ?? close);
  const titleId = useId();
  return (
    <dialog
      ref={dialog}
      aria-labelledby={titleId}
      onCancel={(event) => {
        event.preventDefault();
        if (!busy) onClose();
      }}
      className="m-auto max-h-[90dvh] w-[min(42rem,calc(100vw-2rem))] overflow-y-auto rounded-lg border bg-background p-0 text-foreground shadow-lg backdrop:bg-black/40"
    >
      <div className="grid gap-4 p-5">
        <div className="flex items-start justify-between gap-3">
          <h2 id={titleId} className="text-lg font-semibold">
            {title}
          </h2>
          <Button ref={close} size="icon-sm" variant="ghost" aria-label={t("forward.close")} title={t("forward.close")} disabled={busy} onClick={onClose}>
            <X aria-hidden />
          </Button>
        </div>
        {children}
      </div>
      <div className="sticky bottom-0 flex flex-wrap items-center justify-end gap-2 border-t bg-background px-5 py-3">{footer}</div>
    </dialog>
  );
}

export function AddressInput({ label, value, onChange, hint, placeholder, inputRef }: { label: string; value: string; onChange: (text: string) => void; hint?: string; placeholder?: string; inputRef?: RefObject<HTMLInputElement | null> }) {
  const id = useId();
  return (
    <div className="grid gap-1">
      <label htmlFor={id} className="text-sm font-medium">
        {label}
      </label>
      <input ref={inputRef} id={id} type="text" inputMode="email" autoComplete="off" spellCheck={false} value={value} placeholder={placeholder} aria-describedby={hint ? `${id}-hint` : undefined} onChange={(event) => onChange(event.target.value)} className={cn(inputClasses)} />
      {hint && (
        <p id={`${id}-hint`} className="text-xs text-muted-foreground">
          {hint}
        </p>
      )}
    </div>
  );
}

export function FormatSelect({ value, onChange }: { value: MailFormat; onChange: (format: MailFormat) => void }) {
  const { t } = useTranslation();
  return (
    <Select
      size="sm"
      aria-label={t("mailFormat.label")}
      title={t("mailFormat.label")}
      className="w-auto"
      value={value}
      options={[
        { value: "html", label: t("mailFormat.html") },
        { value: "text", label: t("mailFormat.text") },
      ]}
      onValueChange={(next) => onChange(next === "text" ? "text" : "html")}
    />
  );
}

/** Uploads one file; the answer of the upload endpoint. */
export type Uploader = (file: File) => Promise<{ id: string; filename: string; content_type?: string; size: number; scan: string }>;

function uploadFailure(error: unknown, name: string, t: (key: string, values?: Record<string, unknown>) => string): string {
  if (error instanceof ApiError && error.code === "extension_not_allowed") return t("reply.files.notAllowed", { name });
  if (error instanceof ApiError && error.status === 413) return t("reply.files.tooLarge", { name });
  return t("reply.files.failed", { name });
}

/** "Attach file" with the files uploaded one after another, and each file as a chip. */
export function UploadTool({
  uploads,
  onChange,
  upload,
  remove,
  note,
}: {
  uploads: readonly UploadEntry[];
  onChange: (update: (list: UploadEntry[]) => UploadEntry[]) => void;
  upload: Uploader;
  remove: (id: string) => Promise<unknown>;
  note?: string;
}) {
  const { t, i18n } = useTranslation();
  const input = useRef<HTMLInputElement>(null);
  const [running, setRunning] = useState<string | null>(null);
  const choose = async (files: File[]) => {
    for (const file of files) {
      setRunning(file.name);
      try {
        const answer = await upload(file);
        onChange((list) => [...list, { upload_id: answer.id, filename: answer.filename, content_type: answer.content_type, size: answer.size, scan: answer.scan, as_link: false }]);
      } catch (error) {
        toast.error(uploadFailure(error, file.name, t));
      }
    }
    setRunning(null);
  };
  return (
    <div className="grid gap-2">
      <div className="flex items-center gap-2">
        <input
          ref={input}
          type="file"
          multiple
          hidden
          onChange={(event) => {
            const files = Array.from(event.target.files ?? []);
            event.target.value = "";
            void choose(files);
          }}
        />
        <Button size="sm" variant="outline" disabled={running !== null} onClick={() => input.current?.click()}>
          <Paperclip aria-hidden />
          {note ?? t("reply.files.attach")}
        </Button>
        {running !== null && (
          <span className="inline-flex items-center gap-1 text-xs text-muted-foreground">
            <Loader2 aria-hidden className="size-3 animate-spin" />
            {running}
          </span>
        )}
      </div>
      {uploads.length > 0 && (
        <ul aria-label={t("reply.files.label")} className="flex flex-wrap gap-2">
          {uploads.map((entry) => {
            const bad = entry.scan === "infected" || entry.scan === "unscannable";
            return (
              <li key={entry.upload_id} className={cn("flex items-center gap-2 rounded-md border px-2 py-1 text-xs", bad && "border-destructive text-destructive")}>
                <span>{entry.filename}</span>
                <span className="text-muted-foreground">{formatFileSize(entry.size, i18n.language)}</span>
                {bad && <span>{t("reply.files.infected")}</span>}
                <label className="flex items-center gap-1" title={t("reply.files.asLinkHint")}>
                  <Checkbox checked={entry.as_link} onChange={(event) => onChange((list) => list.map((e) => (e.upload_id === entry.upload_id ? { ...e, as_link: event.target.checked } : e)))} />
                  {t("reply.files.asLink")}
                </label>
                <Button
                  size="icon-sm"
                  variant="ghost"
                  aria-label={t("reply.files.remove", { name: entry.filename })}
                  onClick={() => {
                    onChange((list) => list.filter((e) => e.upload_id !== entry.upload_id));
                    // 404 and 409 mean it is gone already; other failures leave a stray upload the server drops.
                    remove(entry.upload_id).catch(() => {});
                  }}
                >
                  <X aria-hidden />
                </Button>
              </li>
            );
          })}
        </ul>
      )}
    </div>
  );
}

/** "{size} of {limit} in all", or the alert above the limit; nothing without a limit or files. */
export function SizeLine({ weight, limit, files }: { weight: number; limit: number | undefined; files: number }) {
  const { t, i18n } = useTranslation();
  if (limit === undefined || files === 0) return null;
  const size = formatFileSize(weight, i18n.language);
  const max = formatFileSize(limit, i18n.language);
  if (weight > limit) {
    return (
      <p role="alert" className="text-sm text-destructive">
        {t("reply.files.over", { size, limit: max })}
      </p>
    );
  }
  return <p className="text-xs text-muted-foreground">{t("reply.files.total", { size, limit: max })}</p>;
}

interface LoadedContent {
  body_html?: string | null;
}

/**
 * Whether the most recently loaded content of the given messages had an HTML part: true, false,
 * or undefined while none has been loaded.
 */
export function loadedHtml(client: QueryClient, ticket: string, messages: readonly string[]): boolean | undefined {
  const paths = new Set(messages.map((message) => `/tickets/${encodeURIComponent(ticket)}/messages/${encodeURIComponent(message)}/content`));
  let newest: { at: number; html: boolean } | undefined;
  for (const query of client.getQueryCache().findAll({ predicate: (q) => typeof q.queryKey[0] === "string" && paths.has(q.queryKey[0]) })) {
    const data = query.state.data as LoadedContent | undefined;
    if (!data || query.state.dataUpdatedAt === 0) continue;
    if (!newest || query.state.dataUpdatedAt >= newest.at) newest = { at: query.state.dataUpdatedAt, html: Boolean(data.body_html) };
  }
  return newest?.html;
}

export function useLoadedHtml(ticket: string, messages: readonly string[]): boolean | undefined {
  const client = useQueryClient();
  // Read once, when the dialog opens: the content loaded so far decides an automatic format.
  const [value] = useState(() => loadedHtml(client, ticket, messages));
  return value;
}
