// The preview of an attachment: pictures drawn on a canvas (never shown from
// an address), PDF pages through pdf.js.

import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { Button, Spinner, useModal } from "@/ui";
import { imagePreviewSize, MAX_PREVIEW_PIXELS, pdfPageScale } from "./rules";
import type { PDFDocumentProxy } from "./pdf";

type Status = "loading" | "ready" | "failed";

/** The picture's natural size, read before anything is drawn; null when it does not decode. */
function pictureSize(address: string): Promise<HTMLImageElement | null> {
  return new Promise((resolve) => {
    const img = new Image();
    img.onload = () => resolve(img.naturalWidth > 0 && img.naturalHeight > 0 ? img : null);
    img.onerror = () => resolve(null);
    img.src = address;
  });
}

function ImagePreview({ file, onStatus }: { file: Blob; onStatus: (status: Status) => void }) {
  const canvas = useRef<HTMLCanvasElement | null>(null);
  useEffect(() => {
    let live = true;
    const address = URL.createObjectURL(file);
    void pictureSize(address).then((img) => {
      if (!live) return;
      const target = canvas.current;
      // A picture with more pixels than the limit is refused before it is drawn.
      if (!img || !target || img.naturalWidth * img.naturalHeight > MAX_PREVIEW_PIXELS) {
        onStatus("failed");
        return;
      }
      const size = imagePreviewSize(img.naturalWidth, img.naturalHeight);
      target.width = size.width;
      target.height = size.height;
      const context = target.getContext("2d");
      if (!context) {
        onStatus("failed");
        return;
      }
      context.drawImage(img, 0, 0, size.width, size.height);
      onStatus("ready");
    });
    return () => {
      live = false;
      URL.revokeObjectURL(address);
    };
  }, [file, onStatus]);
  return <canvas ref={canvas} className="mx-auto block max-w-full" />;
}

function PdfPage({ doc, number }: { doc: PDFDocumentProxy; number: number }) {
  const { t } = useTranslation();
  const canvas = useRef<HTMLCanvasElement | null>(null);
  useEffect(() => {
    let live = true;
    let cancel: (() => void) | null = null;
    void doc.getPage(number).then(async (page) => {
      const target = canvas.current;
      if (!live || !target) return;
      const natural = page.getViewport({ scale: 1 });
      const viewport = page.getViewport({ scale: pdfPageScale(natural.width, natural.height) });
      target.width = Math.ceil(viewport.width);
      target.height = Math.ceil(viewport.height);
      const { AnnotationMode } = await import("./pdf");
      if (!live) return;
      const task = page.render({ canvas: target, viewport, annotationMode: AnnotationMode.DISABLE });
      cancel = () => task.cancel();
      await task.promise.catch(() => undefined);
    });
    return () => {
      live = false;
      cancel?.();
    };
  }, [doc, number]);
  return <canvas ref={canvas} aria-label={t("attachments.pdfPage", { number })} role="img" className="mx-auto block max-w-full" />;
}

function PdfPreview({ file, onStatus }: { file: Blob; onStatus: (status: Status) => void }) {
  const { t } = useTranslation();
  const [doc, setDoc] = useState<PDFDocumentProxy | null>(null);
  const [page, setPage] = useState(1);
  useEffect(() => {
    let live = true;
    let destroy: (() => Promise<void>) | null = null;
    void (async () => {
      try {
        const [{ openPdf }, buffer] = await Promise.all([import("./pdf"), file.arrayBuffer()]);
        if (!live) return;
        const opened = openPdf(new Uint8Array(buffer));
        destroy = opened.destroy;
        const loaded = await opened.promise;
        if (!live) return;
        setDoc(loaded);
        onStatus("ready");
      } catch {
        if (live) onStatus("failed");
      }
    })();
    return () => {
      live = false;
      void destroy?.();
    };
  }, [file, onStatus]);
  if (!doc) return null;
  const total = doc.numPages;
  return (
    <div className="grid gap-3">
      <nav aria-label={t("attachments.pdfPages")} className="flex items-center justify-center gap-3 text-sm">
        <Button size="sm" variant="outline" disabled={page <= 1} onClick={() => setPage((p) => p - 1)}>
          {t("attachments.previousPage")}
        </Button>
        <span aria-live="polite">{t("attachments.pageNumber", { current: page, total })}</span>
        <Button size="sm" variant="outline" disabled={page >= total} onClick={() => setPage((p) => p + 1)}>
          {t("attachments.nextPage")}
        </Button>
      </nav>
      <PdfPage key={page} doc={doc} number={page} />
    </div>
  );
}

export interface FilePreviewProps {
  name: string;
  file: Blob;
  contentType: string;
  onDownload: () => void;
  onClose: () => void;
}

export function FilePreview({ name, file, contentType, onDownload, onClose }: FilePreviewProps) {
  const { t } = useTranslation();
  const close = useRef<HTMLButtonElement | null>(null);
  const ref = useModal(close);
  const [status, setStatus] = useState<Status>("loading");
  const isPdf = contentType === "application/pdf";
  return (
    <dialog
      ref={ref}
      aria-label={t("attachments.previewTitle", { name })}
      onCancel={(event) => {
        event.preventDefault();
        onClose();
      }}
      className="m-auto h-[90vh] w-[68rem] max-w-[calc(100%-2rem)] rounded-lg border bg-background text-foreground shadow-lg backdrop:bg-black/50"
    >
      <div className="flex h-full flex-col">
        <header className="flex items-center gap-2 border-b px-4 py-2">
          <h2 className="min-w-0 flex-1 truncate font-medium">{name}</h2>
          <Button size="sm" variant="outline" onClick={onDownload}>
            {t("items.download")}
          </Button>
          <Button ref={close} size="sm" variant="outline" onClick={onClose}>
            {t("attachments.closePreview")}
          </Button>
        </header>
        <div className="min-h-0 flex-1 overflow-auto p-4">
          {status === "loading" && (
            <p className="flex items-center gap-2 text-sm text-muted-foreground">
              <Spinner /> {t("attachments.previewLoading")}
            </p>
          )}
          {status === "failed" ? (
            <p className="text-sm">{t("attachments.previewFailed")}</p>
          ) : isPdf ? (
            <PdfPreview file={file} onStatus={setStatus} />
          ) : (
            <ImagePreview file={file} onStatus={setStatus} />
          )}
        </div>
      </div>
    </dialog>
  );
}
