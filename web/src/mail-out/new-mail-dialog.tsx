// A new email to a customer from one of the company's mailboxes; sending it opens a new ticket.

import { useQueryClient } from "@tanstack/react-query";
import { Mail } from "lucide-react";
import { useContext, useRef, useState } from "react";
import { createPortal } from "react-dom";
import { useTranslation } from "react-i18next";
import { toast } from "@/app-shell/toast";
import { ActionsBarSlot } from "@/inbox/page/actions-bar";
import { defaultSignatureKey, effectiveSignatureKey, placeSignature, signatureChoices, SignaturePicker, SignaturePreview, useSignatureLabel, type SignatureContext as ContentContext } from "@/composer-content";
import { RichEditor } from "@/editor";
import { htmlToPlainText, textToHtml } from "@/message";
import {
  deleteNewMailAttachmentsByUpload,
  getMailAccounts,
  getMailAccountsByAccountSignatures,
  getProfilesMine,
  getTickets,
  postNewMailAttachments,
  postTicketsNewMail,
  randomUuid,
  useIdempotencyKey,
} from "@/public";
import { Button, inputClasses, Select, Spinner } from "@/ui";
import { AddressInput, FormatSelect, MailDialog, UploadTool } from "./parts";
import {
  attachmentRefs,
  newMailPayload,
  newMailSendEnabled,
  outgoingBody,
  sendErrorKey,
  signatureMarker,
  splitAddresses,
  type MailFormat,
  type UploadEntry,
} from "./rules";

interface MailAccount {
  id: string;
  address: string;
  may_reply?: boolean;
}

interface SignatureContext extends ContentContext {
  variables?: Record<string, string> | null;
  signature_required?: boolean;
}

interface Profile {
  formats?: { new?: "html" | "text" | "auto" } | null;
}

/** The mailboxes that may send. */
export function useSendingMailboxes() {
  const accounts = getMailAccounts.useQuery<{ mail_accounts?: MailAccount[] }>({ staleTime: 60_000, retry: false });
  return { ...accounts, sending: (accounts.data?.mail_accounts ?? []).filter((a) => a.may_reply === true) };
}

/** The profile's format for new mail: `auto` means HTML, and so does no preference. */
export function newMailFormat(preference: string | undefined): MailFormat {
  return preference === "text" ? "text" : "html";
}

export const SUBJECT_LIMIT = 900;

export interface NewMailDialogProps {
  onClose: () => void;
  onSent: (ticket: string) => void;
}

export function NewMailDialog({ onClose, onSent }: NewMailDialogProps) {
  const { t, i18n } = useTranslation();
  const client = useQueryClient();
  const mailboxes = useSendingMailboxes();
  const profile = getProfilesMine.useQuery<Profile>({ staleTime: 60_000, retry: false });
  const [chosenMailbox, setMailbox] = useState<string | undefined>(undefined);
  const mailbox = chosenMailbox ?? mailboxes.sending[0]?.id;
  const signatures = getMailAccountsByAccountSignatures.useQuery<SignatureContext>(mailbox, { staleTime: 30_000, retry: false });
  const [to, setTo] = useState("");
  const [cc, setCc] = useState("");
  const [bcc, setBcc] = useState("");
  const [subject, setSubject] = useState("");
  const [text, setText] = useState("");
  const [html, setHtml] = useState<string | null>(null);
  const [picked, setPicked] = useState<MailFormat | undefined>(undefined);
  const [signaturePick, setSignaturePick] = useState<{ place: string; key: string } | undefined>(undefined);
  const [uploads, setUploads] = useState<UploadEntry[]>([]);
  const keyFor = useIdempotencyKey();
  const send = postTicketsNewMail.useMutation<{ ticket?: { id?: string } }>({ meta: { toastHandled: true } });
  const firstField = useRef<HTMLInputElement>(null);

  const format: MailFormat = picked ?? newMailFormat(profile.data?.formats?.new ?? undefined);
  const context = mailbox ? signatures.data : undefined;
  const labelOf = useSignatureLabel();
  const required = context?.signature_required === true;
  const choices = context ? signatureChoices(context) : [];
  const signatureKey = effectiveSignatureKey(signaturePick, mailbox ?? "", context ? defaultSignatureKey(context) : "", choices, required);
  const placedChoice = choices.find((c) => c.key === signatureKey);
  const signature = placedChoice ? placeSignature(placedChoice, labelOf(placedChoice), context?.variables ?? {}) : null;
  const toList = splitAddresses(to);
  const enabled = newMailSendEnabled({ mailbox, to: toList, subject, text, sending: send.isPending });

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
    if (!enabled || !mailbox) return;
    const payload = newMailPayload({
      mailbox,
      to: toList,
      cc: splitAddresses(cc),
      bcc: splitAddresses(bcc),
      subject,
      body: outgoingBody(format, text, format === "html" ? html : null, signature),
      signature: signatureMarker(choices.length > 0, signature),
      attachments: attachmentRefs([], uploads),
      locale: i18n.language,
    });
    const init = { headers: { "Idempotency-Key": keyFor(payload) } };
    let answer: { ticket?: { id?: string } };
    try {
      answer = await toast.promise(send.mutateAsync({ data: payload, init }), {
        id: "new-mail",
        loading: t("newMail.sending"),
        success: t("newMail.sent"),
        error: (error) => t(sendErrorKey(error, true)),
      });
    } catch {
      return;
    }
    void client.invalidateQueries({ queryKey: getTickets.queryKey() });
    const id = answer.ticket?.id;
    if (id) onSent(id);
    else onClose();
  };

  const mailboxOptions = mailboxes.sending.map((a) => ({ value: a.id, label: a.address }));
  return (
    <MailDialog
      title={t("newMail.title")}
      busy={send.isPending}
      onClose={onClose}
      focus={firstField}
      footer={
        <>
          <Button variant="outline" disabled={send.isPending} onClick={onClose}>
            {t("forward.cancel")}
          </Button>
          <Button disabled={!enabled} onClick={() => void submit()}>
            {send.isPending && <Spinner />}
            {t("newMail.send")}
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
        <div className="grid gap-1">
          <span id="new-mail-from" className="text-sm font-medium">
            {t("newMail.from")}
          </span>
          <Select aria-labelledby="new-mail-from" options={mailboxOptions} value={mailbox ?? ""} disabled={mailboxOptions.length === 0} onValueChange={setMailbox} />
        </div>
        <AddressInput inputRef={firstField} label={t("reply.to")} value={to} onChange={setTo} />
        <AddressInput label={t("reply.cc")} value={cc} onChange={setCc} />
        <AddressInput label={t("reply.bcc")} value={bcc} onChange={setBcc} hint={t("reply.bccHint")} />
        <div className="grid gap-1">
          <label htmlFor="new-mail-subject" className="text-sm font-medium">
            {t("newMail.subject")}
          </label>
          <input id="new-mail-subject" type="text" value={subject} onChange={(event) => setSubject(Array.from(event.target.value).slice(0, SUBJECT_LIMIT).join(""))} className={inputClasses} />
        </div>
        <div className="flex flex-wrap items-center gap-2">
          <UploadTool
            uploads={uploads}
            onChange={setUploads}
            upload={(file) => postNewMailAttachments.fetch(file, { filename: file.name }, { headers: { "Idempotency-Key": randomUuid() } })}
            remove={(id) => deleteNewMailAttachmentsByUpload.fetch(id)}
          />
          <span className="ms-auto flex items-center gap-1">
            <FormatSelect value={format} onChange={changeFormat} />
            <SignaturePicker choices={choices} currentKey={signature ? signatureKey : ""} placed={signature !== null} open={false} required={required} onChoose={(key) => setSignaturePick({ place: mailbox ?? "", key })} onRemove={() => setSignaturePick({ place: mailbox ?? "", key: "" })} />
          </span>
        </div>
        {format === "html" ? (
          <RichEditor
            label={t("reply.field")}
            value={html ?? textToHtml(text)}
            onChange={(value) => {
              setHtml(value);
              setText(htmlToPlainText(value));
            }}
          />
        ) : (
          <textarea aria-label={t("reply.field")} rows={10} placeholder={t("reply.placeholder")} value={text} onChange={(event) => setText(event.target.value)} className={`${inputClasses} h-auto py-2`} />
        )}
        {signature && <SignaturePreview signature={signature} />}
      </form>
    </MailDialog>
  );
}

/**
 * "New email" in the inbox's actions bar: hidden once the mailboxes are known and none may send.
 * Only the button goes into the bar; the dialog stays where this component is, so a change of
 * layout (which makes the bar anew) keeps an email being written.
 */
export function NewMailButton({ onSent }: { onSent: (ticket: string) => void }) {
  const { t } = useTranslation();
  const bar = useContext(ActionsBarSlot);
  const mailboxes = useSendingMailboxes();
  const [open, setOpen] = useState(false);
  const hidden = mailboxes.isSuccess && mailboxes.sending.length === 0;
  return (
    <>
      {bar &&
        !hidden &&
        createPortal(
          <Button size="sm" variant="outline" onClick={() => setOpen(true)}>
            <Mail aria-hidden />
            {t("newMail.open")}
          </Button>,
          bar,
        )}
      {open && (
        <NewMailDialog
          onClose={() => setOpen(false)}
          onSent={(ticket) => {
            setOpen(false);
            onSent(ticket);
          }}
        />
      )}
    </>
  );
}
