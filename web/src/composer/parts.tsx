// The places where the template, signature, text-block and AI tools join the
// reply composer. The composer calls `useComposerParts` once per render with
// what the tools may read and do; each tool adds its pieces to the answer.
// Until a tool is wired in here, its place stays empty and `composerContent`
// gives neutral answers (no template fills, no signature).

import type { ReactNode } from "react";
import { useReplyAiTools } from "@/ai/reply-tools";
import { templateComposerContent, useTemplateTools } from "@/composer-content/composer-tools";
import type { Draft, PlacedSignature, ReplyContext, SignatureState } from "./types";
import type { TemplateFill } from "./rules";

/** What the composer offers its tools. */
export interface ComposerApi {
  ticket: string;
  /** The reply context, once loaded. */
  context: ReplyContext | undefined;
  contextFailed: boolean;
  retryContext: () => void;
  draft: Draft;
  framed: boolean;
  /** A send runs (tools that change the text wait). */
  busy: boolean;
  /** The text that would go out, without the signature (what a translation translates). */
  outgoingText: string;
  /**
   * Replaces the reply's text: a frame's body becomes the text as paragraphs (header and footer
   * stay), a plain draft becomes the text. Counts as an edit; the editor is re-created.
   */
  replaceText: (text: string) => void;
  /** Inserts a text block: its HTML at the editor's selection, or its text in place of the text area's selection. */
  insertBlock: (block: { html: string; text: string }) => void;
  /** Applies a template (null: none) and turns the format to HTML; the editor is re-created. */
  applyTemplate: (templateId: string | null) => void;
  signature: SignatureState;
  /** Sets the signature state, with the draft it goes with when opening or protecting changes the text. */
  setSignature: (next: SignatureState, draft?: Draft) => void;
}

/** What the tools give back; every member is optional. */
export interface ComposerParts {
  /** Tool row, in this order after the attachments. */
  aiTools?: ReactNode;
  textBlocks?: ReactNode;
  signaturePicker?: ReactNode;
  templateSelect?: ReactNode;
  /** Below the editor. */
  signaturePreview?: ReactNode;
  aiPanel?: ReactNode;
  /** The fresh translation (an empty text while active but stale); absent while translation is off. */
  translated?: string;
  /** Translation is active and not fresh: sending waits. */
  untranslated?: boolean;
}

/** The content rules the composer needs from the template and signature tools. */
export interface ComposerContent {
  /** A template's header and footer filled with the variables, or null when it does not fill. */
  fillTemplate: TemplateFill;
  /** The signature placed when a reply begins fresh and after each send. */
  defaultSignature: (context: ReplyContext | undefined) => PlacedSignature | null;
  /** Whether the context offers any signature choice (for the signature marker). */
  hasSignatureChoices: (context: ReplyContext | undefined) => boolean;
}

export const composerContent: ComposerContent = {
  fillTemplate: templateComposerContent.fillTemplate,
  defaultSignature: templateComposerContent.defaultSignature,
  hasSignatureChoices: templateComposerContent.hasSignatureChoices,
};

/** The tools' pieces for this render of the composer. */
export function useComposerParts(api: ComposerApi): ComposerParts {
  const templates = useTemplateTools(api);
  const ai = useReplyAiTools(api);
  return { ...templates, ...ai };
}
