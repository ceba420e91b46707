// Reply templates in the composer: filling one around the answer, the validity rule the settings
// page shares, and how choosing a template changes a draft.

import { cleanComposerHtml, htmlToPlainText, textToHtml } from "@/message";
import { replaceInHtml, type Variables } from "./placeholders";

/** The answer's place in a template. */
export const BODY_MARKER = "{{reply.body}}";
/** The answer slot: the marker as a paragraph of its own. */
export const BODY_SLOT = `<p>${BODY_MARKER}</p>`;

export interface TemplateSummary {
  id: string;
  name: string;
  body_html: string;
}

/** A framed draft's three parts and the template that framed it (empty for none). */
export interface DraftFrame {
  templateId: string;
  header: string;
  body: string;
  footer: string;
}

/** A draft: its plain text and, for a framed one, the frame. */
export interface ComposerDraft {
  text: string;
  frame?: DraftFrame;
}

export interface FilledTemplate {
  header: string;
  footer: string;
}

function occurrences(text: string, piece: string): number {
  let count = 0;
  for (let at = text.indexOf(piece); at >= 0; at = text.indexOf(piece, at + piece.length)) count++;
  return count;
}

/** Whether the answer marker occurs exactly once, and inside the answer slot. */
export function isValidTemplate(html: string): boolean {
  return occurrences(html, BODY_MARKER) === 1 && occurrences(html, BODY_SLOT) === 1;
}

/**
 * The header and footer around the answer slot, every other placeholder filled with its escaped
 * value and the whole cleaned; null when the result does not hold the slot exactly once.
 */
export function fillTemplate(templateHtml: string, variables: Variables): FilledTemplate | null {
  const filled = cleanComposerHtml(replaceInHtml(templateHtml, variables, ["reply.body"]));
  if (occurrences(filled, BODY_SLOT) !== 1 || occurrences(filled, BODY_MARKER) !== 1) return null;
  const at = filled.indexOf(BODY_SLOT);
  return { header: filled.slice(0, at), footer: filled.slice(at + BODY_SLOT.length) };
}

/** The draft as plain text: a framed draft keeps the plain form of its body. */
export function plainDraft(draft: ComposerDraft): ComposerDraft {
  return { text: draft.frame ? htmlToPlainText(draft.frame.body) : draft.text };
}

/**
 * The draft framed by the template `templateId`; a plain draft when none is chosen, the template is
 * unknown or it does not fill.
 */
export function applyTemplate(
  draft: ComposerDraft,
  templates: readonly TemplateSummary[],
  templateId: string | null | undefined,
  variables: Variables,
): ComposerDraft {
  const template = templateId ? templates.find((candidate) => candidate.id === templateId) : undefined;
  const filled = template ? fillTemplate(template.body_html, variables) : null;
  if (!template || !filled) return plainDraft(draft);
  const body = draft.frame ? draft.frame.body : textToHtml(draft.text);
  return { text: htmlToPlainText(body), frame: { templateId: template.id, header: filled.header, body, footer: filled.footer } };
}

/**
 * What the template select does: "No template" (empty id) keeps a framed draft's body and empties
 * its template id, header and footer (a plain draft stays as it is); any other id applies it.
 */
export function chooseTemplate(
  draft: ComposerDraft,
  templates: readonly TemplateSummary[],
  templateId: string,
  variables: Variables,
): ComposerDraft {
  if (templateId !== "") return applyTemplate(draft, templates, templateId, variables);
  if (!draft.frame) return draft;
  return { text: draft.text, frame: { templateId: "", header: "", body: draft.frame.body, footer: "" } };
}
