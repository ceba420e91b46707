// Forwarding one message or the whole thread to any address; the answer comes back into the ticket.

import { useQueries, useQueryClient } from "@tanstack/react-query";
import { useMemo, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "@/app-shell/toast";
import { defaultSignatureKey, effectiveSignatureKey, placeSignature, signatureChoices, SignaturePicker, SignaturePreview, useSignatureLabel, type SignatureContext } from "@/composer-content";
import { RichEditor } from "@/editor";
import { htmlToPlainText, textToHtml } from "@/message";
import { SCAN_POLL_MS } from "@/message/attachments-view";
import {
  deleteTicketsByTicketReplyAttachmentsByUpload,
  getProfilesMine,
  getTicketsByTicket,
  getTicketsByTicketMessagesByMessageAttachments,
  getTicketsByTicketReplyTemplates,
  getTicketsByTicketSharedFiles,
  postTicketsByTicketForwards,
  postTicketsByTicketReplyAttachments,
  randomUuid,
  useIdempotencyKey,
} from "@/public";
import { useTicketCard } from "@/reader/card";
import { Button, Checkbox, formatFileSize, inputClasses, Spinner } from "@/ui";
import { AddressInput, FormatSelect, MailDialog, SizeLine, UploadTool, useLoadedHtml } from "./parts";
import {
  attachmentRefs,
  forwardable,
  forwardPayload,
  forwardSendEnabled,
  messageWeight,
  noAttachmentChoice,
  onAttachmentsLoaded,
  outgoingBody,
  sendErrorKey,
  signatureMarker,
  splitAddresses,
  toggleAttachment,
  weightHeldBack,
  type AttachmentChoice,
  type ForwardAttachment,
  type MailFormat,
  type UploadEntry,
} from "./rules";

export interface ForwardDialogProps {
  ticket: string;
  /** One message, or the whole thread when absent. */
  message?: string;
  onClose: () => void;
}

interface ReplyContext extends SignatureContext {
  variables?: Record<string, string> | null;
  signature_required?: boolean;
  max_message_bytes?: number | null;
}

interface Profile {
  formats?: { forward?: "html" | "text" | "auto" } | null;
}

/** The profile's forward format against the loaded content: `auto` follows the HTML part, unknown is Text. */
export function forwardFormat(preference: string | undefined, loadedHtml: boolean | undefined): MailFormat {
  const wanted = preference ?? "auto";
  if (wanted === "html" || wanted === "text") return wanted;
  return loadedHtml === true ? "html" : "text";
}

export function ForwardDialog({ ticket, message, onClose }: ForwardDialogProps) {
  const { t, i18n } = useTranslation();
  const client = useQueryClient();
  const card = useTicketCard(ticket);
  const allMessages = useMemo(() => card.data?.messages ?? [], [card.data]);
  const forwarded = useMemo(() => (message ? allMessages.filter((m) => m.id === message) : allMessages), [allMessages, message]);
  const withFiles = forwarded.filter((m) => m.has_attachments);
  const context = getTicketsByTicketReplyTemplates.useQuery<ReplyContext>(ticket, { staleTime: 30_000, retry: false });
  const profile = getProfilesMine.useQuery<Profile>({ staleTime: 60_000, retry: false });
  const loadedHtml = useLoadedHtml(ticket, message ? [message] : allMessages.map((m) => m.id));
  const lists = useQueries({
    queries: withFiles.map((m) =>
      getTicketsByTicketMessagesByMessageAttachments.queryOptions<{ attachments?: ForwardAttachment[] }>(ticket, m.id, {
        retry: false,
        refetchInterval: (query) => ((query.state.data?.attachments ?? []).some((a) => a.scan === "pending") ? SCAN_POLL_MS : false),
      }),
    ),
  });

  const [to, setTo] = useState("");
  const [cc, setCc] = useState("");
  const [bcc, setBcc] = useState("");
  const [picked, setPicked] = useState<MailFormat | undefined>(undefined);
  const [text, setText] = useState("");
  const [html, setHtml] = useState<string | null>(null);
  const [signaturePick, setSignaturePick] = useState<{ place: string; key: string } | undefined>(undefined);
  const [choice, setChoice] = useState<AttachmentChoice>(noAttachmentChoice);
  const [uploads, setUploads] = useState<UploadEntry[]>([]);
  const keyFor = useIdempotencyKey();
  const send = postTicketsByTicketForwards.useMutation({ meta: { toastHandled: true } });
  const toInput = useRef<HTMLInputElement>(null);

  // A message's list that has loaded for the first time checks its clean attachments (derived while rendering).
  let next = choice;
  withFiles.forEach((m, index) => {
    const data = lists[index]?.data;
    if (data) next = onAttachmentsLoaded(next, m.id, data.attachments ?? []);
  });
  if (next !== choice) setChoice(next);

  const format: MailFormat = picked ?? forwardFormat(profile.data?.formats?.forward ?? undefined, loadedHtml);
  const labelOf = useSignatureLabel();
  const required = context.data?.signature_required === true;
  const choices = context.data ? signatureChoices(context.data) : [];
  const signatureKey = effectiveSignatureKey(signaturePick, ticket, context.data ? defaultSignatureKey(context.data) : "", choices, required);
  const placedChoice = choices.find((c) => c.key === signatureKey);
  const signature = placedChoice ? placeSignature(placedChoice, labelOf(placedChoice), context.data?.variables ?? {}) : null;

  const attachments = withFiles.flatMap((_, index) => forwardable(lists[index]?.data?.attachments ?? []));
  const chosen = attachments.filter((a) => choice.checked.has(a.id));
  const body = outgoingBody(format, text, format === "html" ? html : null, signature);
  const files = [...chosen.map((a) => ({ size: a.size, scan: a.scan })), ...uploads];
  const weight = messageWeight(body, files);
  const limit = context.data?.max_message_bytes ?? undefined;
  const heldBack = weightHeldBack(weight, files, limit);
  const toList = splitAddresses(to);
  const enabled = forwardSendEnabled({ to: toList, heldBack, sending: send.isPending });

  const changeFormat = (value: MailFormat) => {
    if (value === format) return;
    if (value === "html") setHtml(textToHtml(text));
    else {
      setText(html !== null ? htmlToPlainText(html) : text);
      setHtml(null);
    }
    setPicked(value);
  };

  const submit = async () => {
    if (!enabled) return;
    const payload = forwardPayload({
      message,
      to: toList,
      cc: splitAddresses(cc),
      bcc: splitAddresses(bcc),
      body,
      signature: signatureMarker(choices.length > 0, signature),
      attachments: attachmentRefs(
        chosen.map((a) => a.id),
        uploads,
      ),
      locale: i18n.language,
    });
    const init = { headers: { "Idempotency-Key": keyFor(payload) } };
    try {
      await toast.promise(send.mutateAsync({ id: ticket, data: payload, init }), {
        id: `forward:${ticket}`,
        loading: t("forward.sending"),
        success: t("forward.sent"),
        error: (error) => t(sendErrorKey(error, false)),
      });
    } catch {
      return;
    }
    void client.invalidateQueries({ queryKey: getTicketsByTicket.queryKey(ticket) });
    void client.invalidateQueries({ queryKey: getTicketsByTicketSharedFiles.queryKey(ticket) });
    onClose();
  };

  const title = message ? t("forward.titleMessage") : t("forward.titleThread");
  return (
    <MailDialog
      title={title}
      busy={send.isPending}
      onClose={onClose}
      focus={toInput}
      footer={
        <>
          <Button variant="outline" disabled={send.isPending} onClick={onClose}>
            {t("forward.cancel")}
          </Button>
          <Button disabled={!enabled} onClick={() => void submit()}>
            {send.isPending && <Spinner />}
            {t("forward.send")}
          </Button>
        </>
      }
    >
      <form
        className="grid gap-3"
        onSubmit={(event) => {
          event.preventDefault();
          void submit();
        }}
      >
        <AddressInput inputRef={toInput} label={t("reply.to")} value={to} onChange={setTo} />
        <AddressInput label={t("reply.cc")} value={cc} onChange={setCc} />
        <AddressInput label={t("reply.bcc")} value={bcc} onChange={setBcc} hint={t("reply.bccHint")} />
        <div className="grid gap-1">
          <div className="flex items-center gap-2">
            <span id={`forward-comment-${ticket}`} className="text-sm font-medium">
              {t("forward.comment")}
            </span>
            <span className="ms-auto flex items-center gap-1">
              <SignaturePicker choices={choices} currentKey={signature ? signatureKey : ""} placed={signature !== null} open={false} required={required} onChoose={(key) => setSignaturePick({ place: ticket, key })} onRemove={() => setSignaturePick({ place: ticket, key: "" })} />
              <FormatSelect value={format} onChange={changeFormat} />
            </span>
          </div>
          {format === "html" ? (
            <RichEditor
              label={t("forward.comment")}
              value={html ?? textToHtml(text)}
              onChange={(value) => {
                setHtml(value);
                setText(htmlToPlainText(value));
              }}
            />
          ) : (
            <textarea aria-labelledby={`forward-comment-${ticket}`} rows={4} value={text} onChange={(event) => setText(event.target.value)} className={`${inputClasses} h-auto py-2`} />
          )}
          {signature && <SignaturePreview signature={signature} />}
        </div>
        <fieldset className="grid gap-2">
          <legend className="text-sm font-medium">{t("forward.files")}</legend>
          {attachments.length > 0 && (
            <ul className="grid gap-1">
              {attachments.map((attachment) => (
                <li key={attachment.id}>
                  <label className="flex items-center gap-2 text-sm">
                    <Checkbox
                      checked={choice.checked.has(attachment.id)}
                      disabled={attachment.scan !== "clean"}
                      onChange={(event) => setChoice((old) => toggleAttachment(old, attachment, event.target.checked))}
                    />
                    <span>{attachment.filename || t("attachments.unnamed")}</span>
                    <span className="text-xs text-muted-foreground">{formatFileSize(attachment.size, i18n.language)}</span>
                    {attachment.scan !== "clean" && <span className="text-xs text-muted-foreground">{t(`attachments.scan.${attachment.scan}`)}</span>}
                  </label>
                </li>
              ))}
            </ul>
          )}
          <p className="text-xs text-muted-foreground">{t("forward.notesStay")}</p>
          <UploadTool
            uploads={uploads}
            onChange={setUploads}
            upload={(file) =>
              postTicketsByTicketReplyAttachments.fetch(ticket, file, { filename: file.name }, { headers: { "Idempotency-Key": randomUuid() } })
            }
            remove={(id) => deleteTicketsByTicketReplyAttachmentsByUpload.fetch(ticket, id)}
          />
          <SizeLine weight={weight} limit={limit} files={files.length} />
        </fieldset>
      </form>
    </MailDialog>
  );
}
