// The reply's files: the attach button with its uploads, the chips and the
// size line.

import { Paperclip, X } from "lucide-react";
import { useRef } from "react";
import { useTranslation } from "react-i18next";
import { useLanguage } from "@/i18n";
import { Alert, Button, Checkbox, Spinner, cn, formatFileSize } from "@/ui";
import { isBadScan } from "./rules";
import type { FileEntry } from "./types";

export function AttachButton({ disabled, onFiles }: { disabled: boolean; onFiles: (files: File[]) => void }) {
  const { t } = useTranslation();
  const input = useRef<HTMLInputElement>(null);
  return (
    <>
      <Button type="button" size="sm" variant="outline" disabled={disabled} onClick={() => input.current?.click()}>
        <Paperclip aria-hidden />
        {t("reply.files.attach")}
      </Button>
      <input
        ref={input}
        type="file"
        multiple
        hidden
        data-reply-file-input=""
        onChange={(event) => {
          const files = Array.from(event.target.files ?? []);
          event.target.value = "";
          if (files.length > 0) onFiles(files);
        }}
      />
    </>
  );
}

export interface FileChipsProps {
  files: readonly FileEntry[];
  uploading: readonly string[];
  weight: number;
  limit: number | null | undefined;
  onToggleLink: (file: FileEntry, asLink: boolean) => void;
  onRemove: (file: FileEntry) => void;
}

export function fileKey(file: FileEntry): string {
  return file.upload_id !== undefined ? `u:${file.upload_id}` : `a:${file.attachment_id ?? ""}`;
}

export function FileChips({ files, uploading, weight, limit, onToggleLink, onRemove }: FileChipsProps) {
  const { t } = useTranslation();
  const language = useLanguage();
  if (files.length === 0 && uploading.length === 0) return null;
  const size = formatFileSize(weight, language);
  const over = typeof limit === "number" && weight > limit;
  return (
    <div className="flex flex-col gap-2">
      <ul aria-label={t("reply.files.label")} className="flex flex-wrap gap-2">
        {files.map((file) => {
          const bad = isBadScan(file);
          return (
            <li
              key={fileKey(file)}
              data-file-chip=""
              data-bad-scan={bad ? "" : undefined}
              className={cn("flex items-center gap-2 rounded-md border px-2 py-1 text-sm", bad && "border-destructive bg-destructive/10 text-destructive")}
            >
              <span className="max-w-48 truncate">{file.filename}</span>
              <span className="text-xs text-muted-foreground">{formatFileSize(file.size, language)}</span>
              {bad && <span className="text-xs font-medium">{t("reply.files.infected")}</span>}
              {file.upload_id !== undefined && (
                <label className="flex items-center gap-1 text-xs" title={t("reply.files.asLinkHint")}>
                  <Checkbox checked={file.as_link} onChange={(event) => onToggleLink(file, event.target.checked)} />
                  {t("reply.files.asLink")}
                </label>
              )}
              <Button type="button" size="icon-xs" variant="ghost" aria-label={t("reply.files.remove", { name: file.filename })} title={t("reply.files.remove", { name: file.filename })} onClick={() => onRemove(file)}>
                <X aria-hidden />
              </Button>
            </li>
          );
        })}
        {uploading.map((name, index) => (
          <li key={`uploading-${index}`} aria-busy="true" className="flex items-center gap-2 rounded-md border px-2 py-1 text-sm text-muted-foreground">
            <Spinner />
            <span className="max-w-48 truncate">{name}</span>
          </li>
        ))}
      </ul>
      {typeof limit === "number" && files.length > 0 &&
        (over ? (
          <Alert tone="error">{t("reply.files.over", { size, limit: formatFileSize(limit, language) })}</Alert>
        ) : (
          <p className="text-xs text-muted-foreground">{t("reply.files.total", { size, limit: formatFileSize(limit, language) })}</p>
        ))}
    </div>
  );
}
