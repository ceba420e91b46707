// The envelope's fields: mode, To, Cc, Bcc and the subject.

import { useState } from "react";
import { useTranslation } from "react-i18next";
import { Button, Input } from "@/ui";
import { replyAllAvailable, splitAddresses } from "./rules";
import type { Envelope, ReplyContext, ReplyMode } from "./types";

export const SUBJECT_MAX = 500;

/** An address field: keeps the text as typed and reports its list. */
function AddressField({ id, label, initial, placeholder, hint, onChange }: { id: string; label: string; initial: string[]; placeholder?: string; hint?: string; onChange: (list: string[]) => void }) {
  const [text, setText] = useState(() => initial.join(", "));
  return (
    <div className="flex items-start gap-2">
      <label htmlFor={id} className="w-12 shrink-0 pt-1.5 text-sm text-muted-foreground">
        {label}
      </label>
      <div className="min-w-0 flex-1">
        <Input
          id={id}
          value={text}
          placeholder={placeholder}
          aria-describedby={hint ? `${id}-hint` : undefined}
          onChange={(event) => {
            setText(event.target.value);
            onChange(splitAddresses(event.target.value));
          }}
        />
        {hint && (
          <p id={`${id}-hint`} className="mt-1 text-xs text-muted-foreground">
            {hint}
          </p>
        )}
      </div>
    </div>
  );
}

export interface EnvelopeFieldsProps {
  idPrefix: string;
  envelope: Envelope;
  context: ReplyContext | undefined;
  /** Raised when the fields must take the envelope's lists anew (mode change, conflict choice). */
  generation: number;
  onMode: (mode: ReplyMode) => void;
  onChange: (envelope: Envelope) => void;
}

export function EnvelopeFields({ idPrefix, envelope, context, generation, onMode, onChange }: EnvelopeFieldsProps) {
  const { t } = useTranslation();
  const [showCc, setShowCc] = useState(false);
  const [showBcc, setShowBcc] = useState(false);
  const ccShown = showCc || envelope.cc.length > 0;
  const bccShown = showBcc || envelope.bcc.length > 0;
  const subject = envelope.subject ?? context?.subject?.text ?? "";
  return (
    <div className="flex flex-col gap-2">
      <div className="flex flex-wrap items-center gap-2">
        <div role="group" aria-label={t("reply.mode.label")} className="flex gap-1">
          {(["reply", "reply_all"] as const).map((mode) => (
            <Button
              key={mode}
              type="button"
              size="sm"
              variant={envelope.mode === mode ? "default" : "outline"}
              aria-pressed={envelope.mode === mode}
              disabled={mode === "reply_all" && !replyAllAvailable(context)}
              onClick={() => onMode(mode)}
            >
              {t(`reply.mode.${mode}`)}
            </Button>
          ))}
        </div>
        {!ccShown && (
          <Button type="button" size="sm" variant="ghost" onClick={() => setShowCc(true)}>
            {t("reply.cc")}
          </Button>
        )}
        {!bccShown && (
          <Button type="button" size="sm" variant="ghost" onClick={() => setShowBcc(true)}>
            {t("reply.addBcc")}
          </Button>
        )}
      </div>
      <AddressField key={`to-${generation}`} id={`${idPrefix}-to`} label={t("reply.to")} initial={envelope.to} placeholder={t("reply.toCustomer")} onChange={(to) => onChange({ ...envelope, to })} />
      {ccShown && <AddressField key={`cc-${generation}`} id={`${idPrefix}-cc`} label={t("reply.cc")} initial={envelope.cc} onChange={(cc) => onChange({ ...envelope, cc })} />}
      {bccShown && (
        <AddressField key={`bcc-${generation}`} id={`${idPrefix}-bcc`} label={t("reply.bcc")} initial={envelope.bcc} hint={t("reply.bccHint")} onChange={(bcc) => onChange({ ...envelope, bcc })} />
      )}
      {context && (
        <div className="flex items-center gap-2">
          <label htmlFor={`${idPrefix}-subject`} className="w-12 shrink-0 text-sm text-muted-foreground">
            {t("reply.subject")}
          </label>
          <Input
            id={`${idPrefix}-subject`}
            className="min-w-0 flex-1"
            value={subject}
            onChange={(event) => onChange({ ...envelope, subject: Array.from(event.target.value).slice(0, SUBJECT_MAX).join("") })}
          />
          {context.subject?.marker && (
            <span className="shrink-0 text-xs text-muted-foreground" title={t("reply.subjectMarker")}>
              {context.subject.marker}
            </span>
          )}
        </div>
      )}
    </div>
  );
}
