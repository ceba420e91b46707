// The template select, the signature picker and preview and the text-block tool as the reply
// composer takes them, and the content rules it asks for.

import { useMemo } from "react";
import type { ComposerApi, ComposerContent, ComposerParts } from "@/composer";
import type { ReplyContext, SignaturePiece as ContextPiece } from "@/composer/types";
import { i18n } from "@/i18n";
import { TextBlockPicker } from "@/text-blocks";
import { SignaturePicker, SignaturePreview, useSignatureLabel } from "./signature-picker";
import {
  defaultSignatureKey,
  openSignature,
  placeSignature,
  protectSignature,
  signatureChoices,
  type SignatureChoice,
  type SignatureContext,
  type SignaturePiece,
} from "./signatures";
import { TemplateSelect } from "./template-select";
import { fillTemplate } from "./templates";

const LEVELS = new Set(["user", "team", "mailbox"]);

function piece(entry: ContextPiece): SignaturePiece {
  return {
    ...(entry.id ? { id: entry.id } : {}),
    level: entry.level && LEVELS.has(entry.level) ? entry.level : "user",
    name: entry.name ?? "",
    body_html: entry.body_html ?? "",
    body_text: entry.body_text ?? "",
    preview_html: entry.preview_html ?? null,
  };
}

/** The context's signatures in the shape the signature rules read. */
export function signatureContextOf(context: ReplyContext | undefined): SignatureContext {
  return {
    signature: context?.signature ? piece(context.signature) : null,
    signatures: (context?.signatures ?? []).map(piece),
  };
}

const LEVEL_KEYS = { user: "signatures.picker.user", team: "signatures.picker.team", mailbox: "signatures.picker.mailbox" } as const;

function labelOutsideComponents(choice: SignatureChoice): string {
  return choice.level ? i18n.t(LEVEL_KEYS[choice.level]) : choice.label;
}

/** The content rules of templates and signatures, for the composer's beginning and sending. */
export const templateComposerContent: ComposerContent = {
  fillTemplate,
  defaultSignature: (context) => {
    const signatures = signatureContextOf(context);
    const key = defaultSignatureKey(signatures);
    const choice = signatureChoices(signatures).find((entry) => entry.key === key);
    return choice ? placeSignature(choice, labelOutsideComponents(choice), context?.variables ?? {}) : null;
  },
  hasSignatureChoices: (context) => signatureChoices(signatureContextOf(context)).length > 0,
};

/** The composer's pieces of templates, signatures and text blocks. */
export function useTemplateTools(api: ComposerApi): ComposerParts {
  const labelOf = useSignatureLabel();
  const { context, draft, signature, setSignature } = api;
  const variables = useMemo(() => context?.variables ?? {}, [context]);
  const choices = useMemo(() => signatureChoices(signatureContextOf(context)), [context]);
  const shown = signature.open ?? signature.placed;
  const required = context?.signature_required === true;

  const choose = (key: string) => {
    const choice = choices.find((entry) => entry.key === key);
    const placed = choice ? placeSignature(choice, labelOf(choice), variables) : null;
    if (signature.open) setSignature({ placed, open: null }, protectSignature(draft, signature.open));
    else setSignature({ placed, open: null });
  };
  const open = () => {
    if (signature.placed) setSignature({ placed: null, open: signature.placed }, openSignature(draft, signature.placed));
  };
  const protect = () => {
    if (signature.open) setSignature({ placed: signature.open, open: null }, protectSignature(draft, signature.open));
  };
  const remove = () => {
    if (signature.open) setSignature({ placed: null, open: null }, protectSignature(draft, signature.open));
    else setSignature({ placed: null, open: null });
  };

  return {
    textBlocks: <TextBlockPicker variables={variables} onInsert={api.insertBlock} disabled={api.busy} />,
    signaturePicker: (
      <SignaturePicker
        choices={choices}
        currentKey={shown?.key ?? ""}
        placed={signature.placed !== null}
        open={signature.open !== null}
        required={required}
        onChoose={choose}
        onOpen={open}
        onProtect={protect}
        onRemove={remove}
        disabled={api.busy}
      />
    ),
    templateSelect: (
      <TemplateSelect
        templates={context?.templates ?? []}
        value={draft.frame?.templateId ?? ""}
        failed={api.contextFailed}
        onRetry={api.retryContext}
        onChoose={(id) => api.applyTemplate(id === "" ? null : id)}
        disabled={api.busy}
      />
    ),
    signaturePreview: signature.placed ? <SignaturePreview signature={signature.placed} /> : null,
  };
}
