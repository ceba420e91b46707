// One message of a ticket in four views: its text, its HTML, its raw source
// and its attachments.

import { keepPreviousData } from "@tanstack/react-query";
import { useEffect, useMemo, useState, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { useMessageTranslation } from "@/ai/message-translation";
import { ApiError, getTicketsByTicketMessagesByMessageContent } from "@/public";
import { Button, cn, formatDateTime, Select, Tabs } from "@/ui";
import { AttachmentsView, useAttachments } from "./attachments-view";
import { recordMessageContent } from "./content-formats";
import { HtmlView } from "./html-view";
import { ImageBar } from "./image-bar";
import type { ImagesInfo } from "./rules";
import { SourceView } from "./source-view";
import { TextView } from "./text-view";

export type MessageFormat = "text" | "html" | "source" | "attachments";

export interface MessageSummary {
  id: string;
  direction: "in" | "out";
  has_attachments: boolean;
  sender_check?: string | null;
  body_text: string | null;
}

export interface Delivery {
  id: string;
  mailbox: string;
  received_at?: string | null;
}

export interface MessageContent {
  body_html?: string | null;
  is_encrypted?: boolean;
  source?: string | null;
  source_truncated?: boolean;
  size_bytes?: number;
  delivery_id?: string | null;
  deliveries?: Delivery[];
  images?: ImagesInfo | null;
}

/** Failures shown without a retry: the message will not become readable by asking again. */
const FINAL_ERRORS: Record<string, string> = {
  message_erased: "message.erased",
  message_too_large: "message.tooLarge",
  not_found: "message.notFound",
};

/** Retries once, and only after a server error. */
export function retryContent(failures: number, error: unknown): boolean {
  return failures < 1 && error instanceof ApiError && error.status >= 500;
}

export type ContentParams = {
  format: "html" | "source";
  delivery_id?: string;
  images?: "show";
};

/** The content query's options: the previous answer stays while a new one loads, never stale, dropped when unused. */
export function contentQueryOptions() {
  return {
    placeholderData: keepPreviousData,
    staleTime: Infinity,
    gcTime: 0,
    retry: retryContent,
    meta: { toastHandled: true },
  } as const;
}

export interface MessageBodyProps {
  ticket: string;
  message: MessageSummary;
  /** Extra buttons at the end of the toolbar. */
  tools?: ReactNode;
  /** The translation panel, shown between the image bar and the view; the message's own AI translation when absent. */
  translation?: ReactNode;
}

export function MessageBody({ ticket, message, tools, translation: given }: MessageBodyProps) {
  const { t, i18n } = useTranslation();
  const ai = useMessageTranslation(ticket, message.id);
  const translation = given ?? ai.panel;
  const [view, setView] = useState<MessageFormat>("html");
  const [picked, setPicked] = useState(false);
  const [delivery, setDelivery] = useState<string | undefined>(undefined);
  const [showImages, setShowImages] = useState(false);

  const usesContent = view === "html" || view === "source";
  const params: ContentParams = {
    format: view === "source" ? "source" : "html",
    ...(delivery ? { delivery_id: delivery } : {}),
    ...(showImages ? { images: "show" as const } : {}),
  };
  const content = getTicketsByTicketMessagesByMessageContent.useQuery<MessageContent>(ticket, message.id, params, {
    ...contentQueryOptions(),
    enabled: usesContent,
  });
  const attachments = useAttachments(ticket, message.id, message.has_attachments);

  const answer = content.data;
  const settled = content.isSuccess && !content.isPlaceholderData;
  // Until the user picks a view, an answer without HTML switches to Text (set while rendering: a derived state).
  if (!picked && view === "html" && settled && !answer?.body_html && !answer?.is_encrypted) setView("text");
  const loadedHtml = settled && params.format === "html" && !answer?.is_encrypted ? Boolean(answer?.body_html) : undefined;
  useEffect(() => {
    if (loadedHtml !== undefined) recordMessageContent(ticket, message.id, loadedHtml);
  }, [ticket, message.id, loadedHtml, answer]);

  const formats = useMemo<MessageFormat[]>(
    () => (message.has_attachments ? ["text", "html", "source", "attachments"] : ["text", "html", "source"]),
    [message.has_attachments],
  );
  const count = attachments.data?.attachments?.length;
  const title = (id: MessageFormat) =>
    id === "attachments" && count !== undefined ? `${t("message.format.attachments")} (${count})` : t(`message.format.${id}`);

  const deliveries = answer?.deliveries ?? [];
  const deliveryOptions = deliveries.map((d) => {
    const when = d.received_at ? formatDateTime(d.received_at, i18n.language) : "";
    return { value: d.id, label: when ? `${d.mailbox} · ${when}` : d.mailbox };
  });

  const panel = (() => {
    if (view === "text") {
      return translation ? (
        <div className="grid gap-2">
          {translation}
          <TextView text={message.body_text ?? ""} />
        </div>
      ) : (
        <TextView text={message.body_text ?? ""} />
      );
    }
    if (view === "attachments") return <AttachmentsView ticket={ticket} message={message.id} />;
    if (content.isPending) return <p className="text-sm text-muted-foreground">{t("message.loading")}</p>;
    if (content.isError) {
      const code = content.error instanceof ApiError ? content.error.code : "";
      const final = FINAL_ERRORS[code];
      if (final) return <p className="text-sm">{t(final)}</p>;
      return (
        <div className="flex items-center gap-3 text-sm">
          <span>{t("message.error")}</span>
          <Button size="sm" variant="outline" onClick={() => void content.refetch()}>
            {t("common.retry")}
          </Button>
        </div>
      );
    }
    if (view === "source") {
      return <SourceView source={answer?.source ?? ""} truncated={answer?.source_truncated === true} size={answer?.size_bytes ?? 0} />;
    }
    if (answer?.is_encrypted) return <p className="text-sm">{t("message.encrypted")}</p>;
    if (!answer?.body_html) return <p className="text-sm text-muted-foreground">{t("message.noHtml")}</p>;
    return (
      <div className="grid gap-2">
        <ImageBar
          images={answer.images}
          senderCheck={message.sender_check}
          onRequest={setShowImages}
          onChanged={() => void content.refetch()}
        />
        {translation}
        <HtmlView html={answer.body_html} />
      </div>
    );
  })();

  return (
    <div data-slot="message-body" className="grid gap-2">
      <div className={cn("flex flex-wrap items-center gap-2 rounded-md px-1", message.direction === "out" && "bg-primary/5")}>
        <Tabs
          ids={formats}
          selected={view}
          onChange={(id) => {
            setPicked(true);
            setView(id);
          }}
          label={t("message.view")}
          title={title}
          panels={{}}
          className="min-w-0"
          listClassName="border-b-0"
        />
        {usesContent && deliveries.length >= 2 && (
          <Select
            size="sm"
            aria-label={t("message.delivery")}
            options={deliveryOptions}
            value={delivery ?? answer?.delivery_id ?? ""}
            onValueChange={setDelivery}
            className="w-auto max-w-xs"
          />
        )}
        {(ai.button || tools) && (
          <span className="ms-auto flex items-center gap-2">
            {ai.button}
            {tools}
          </span>
        )}
      </div>
      {panel}
    </div>
  );
}
