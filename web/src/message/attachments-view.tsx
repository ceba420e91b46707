// The attachments of a message: antivirus states polled while a scan runs,
// the profile's download list, downloads and the preview.

import { useCallback, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import {
  ApiError,
  getProfilesMine,
  getTicketsByTicketMessagesByMessageAttachments,
  getTicketsByTicketMessagesByMessageAttachmentsByAttachment,
} from "@/public";
import { saveBlob } from "@/start/save-blob";
import { Button, cn, formatFileSize } from "@/ui";
import { FilePreview } from "./file-preview";
import { displayFileName, downloadAllowed, PREVIEW_TYPES } from "./rules";

export interface Attachment {
  id: string;
  filename: string;
  content_type: string;
  size: number;
  scan: "pending" | "clean" | "infected" | "unscannable";
  is_inline: boolean;
}

export const SCAN_POLL_MS = 5000;

const FETCH_ERRORS: Record<string, string> = {
  file_pending: "attachments.error.pending",
  file_blocked: "attachments.error.blocked",
  not_found: "attachments.error.gone",
  message_erased: "attachments.error.gone",
  file_unavailable: "attachments.error.unavailable",
  file_too_large: "attachments.error.tooLarge",
  extension_not_allowed: "attachments.error.notAllowed",
};

/** The text key of a failed file fetch. */
export function fileErrorKey(error: unknown): string {
  return (error instanceof ApiError ? FETCH_ERRORS[error.code] : undefined) ?? "attachments.error.failed";
}

export function useAttachments(ticket: string, message: string, enabled: boolean) {
  return getTicketsByTicketMessagesByMessageAttachments.useQuery<{ attachments?: Attachment[] }>(ticket, message, {
    enabled,
    retry: false,
    refetchInterval: (query) => ((query.state.data?.attachments ?? []).some((a) => a.scan === "pending") ? SCAN_POLL_MS : false),
  });
}

interface Preview {
  attachment: Attachment;
  name: string;
  file: Blob;
}

export function AttachmentsView({ ticket, message }: { ticket: string; message: string }) {
  const { t, i18n } = useTranslation();
  const list = useAttachments(ticket, message, true);
  const profile = getProfilesMine.useQuery<{ download_extensions?: string[] }>({ staleTime: 60_000, retry: false });
  const [busy, setBusy] = useState<string | null>(null);
  const [failure, setFailure] = useState<{ id: string; key: string } | null>(null);
  const [preview, setPreview] = useState<Preview | null>(null);
  const openButtons = useRef(new Map<string, HTMLElement>());

  const fetchFile = async (attachment: Attachment): Promise<Blob | null> => {
    setBusy(attachment.id);
    setFailure(null);
    try {
      const file = await getTicketsByTicketMessagesByMessageAttachmentsByAttachment.fetch<Blob>(ticket, message, attachment.id);
      return file instanceof Blob ? file : new Blob([]);
    } catch (error) {
      setFailure({ id: attachment.id, key: fileErrorKey(error) });
      return null;
    } finally {
      setBusy(null);
    }
  };

  const closePreview = useCallback(() => {
    setPreview((current) => {
      if (current) queueMicrotask(() => openButtons.current.get(current.attachment.id)?.focus());
      return null;
    });
  }, []);

  if (list.isPending) return <p className="text-sm text-muted-foreground">{t("attachments.loading")}</p>;
  if (list.isError)
    return (
      <div className="flex items-center gap-3 text-sm">
        <span>{t("attachments.loadFailed")}</span>
        <Button size="sm" variant="outline" onClick={() => void list.refetch()}>
          {t("common.retry")}
        </Button>
      </div>
    );
  const attachments = list.data?.attachments ?? [];
  if (attachments.length === 0) return <p className="text-sm text-muted-foreground">{t("attachments.empty")}</p>;
  const extensions = profile.data?.download_extensions;

  return (
    <>
      <ul aria-label={t("attachments.title")} className="grid gap-2">
        {attachments.map((attachment) => {
          const name = displayFileName(attachment.filename) || t("attachments.unnamed");
          const allowed = downloadAllowed(displayFileName(attachment.filename), extensions);
          const disabled = !allowed || attachment.scan !== "clean" || busy !== null;
          const warn = attachment.scan === "infected" || attachment.scan === "unscannable";
          return (
            <li key={attachment.id} className="grid gap-1 rounded-md border px-3 py-2 text-sm">
              <div className="flex flex-wrap items-center gap-x-3 gap-y-1">
                <span className="min-w-0 font-medium break-all">{name}</span>
                <span className="text-muted-foreground">{formatFileSize(attachment.size, i18n.language)}</span>
                <span className={cn(warn ? "text-amber-800 dark:text-amber-300" : "text-muted-foreground")}>{t(`attachments.scan.${attachment.scan}`)}</span>
                {attachment.is_inline && <span className="text-muted-foreground">{t("attachments.inline")}</span>}
                <span className="ms-auto flex gap-2">
                  {PREVIEW_TYPES.has(attachment.content_type) && (
                    <Button
                      ref={(node) => {
                        if (node) openButtons.current.set(attachment.id, node);
                        else openButtons.current.delete(attachment.id);
                      }}
                      size="sm"
                      variant="outline"
                      disabled={disabled}
                      aria-label={t("attachments.openName", { name })}
                      onClick={() =>
                        void fetchFile(attachment).then((file) => {
                          if (file) setPreview({ attachment, name, file });
                        })
                      }
                    >
                      {t("attachments.open")}
                    </Button>
                  )}
                  <Button
                    size="sm"
                    variant="outline"
                    disabled={disabled}
                    aria-label={t("attachments.downloadName", { name })}
                    onClick={() =>
                      void fetchFile(attachment).then((file) => {
                        if (file) saveBlob(file, name);
                      })
                    }
                  >
                    {t("items.download")}
                  </Button>
                </span>
              </div>
              {!allowed && <p className="text-xs text-muted-foreground">{t("attachments.notAllowed")}</p>}
              {failure?.id === attachment.id && (
                <p role="alert" className="text-xs text-destructive-text">
                  {t(failure.key)}
                </p>
              )}
            </li>
          );
        })}
      </ul>
      {preview && (
        <FilePreview
          name={preview.name}
          file={preview.file}
          contentType={preview.attachment.content_type}
          onDownload={() => saveBlob(preview.file, preview.name)}
          onClose={closePreview}
        />
      )}
    </>
  );
}
