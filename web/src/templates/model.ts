// The reply templates page without its components: records, request bodies, the savable and
// changed rules, the answer slot, the defaults of a row, the cache keys and the failure texts.

import type { QueryClient, QueryKey } from "@tanstack/react-query";
import { BODY_MARKER, BODY_SLOT, isValidTemplate } from "@/composer-content";
import type { TextKey } from "@/i18n";
import { cleanComposerHtml, htmlToPlainText } from "@/message";
import { ApiError } from "@/public";

export interface ReplyTemplate {
  id: string;
  version: number;
  name: string;
  body_html: string;
  body_text: string;
}

export type DefaultScope = "global" | "mailbox" | "group";

export interface TemplateDefault {
  scope: DefaultScope;
  target_id: string | null;
  template_id: string;
  version: number;
}

export interface TemplatesAnswer {
  templates: ReplyTemplate[];
  defaults: TemplateDefault[];
}

export type TemplateView = "visual" | "html" | "text" | "preview";

export const TEMPLATE_VIEWS: readonly TemplateView[] = ["visual", "html", "text", "preview"];
export const NAME_MAX = 100;
export const HTML_MAX = 500_000;
/** The placeholders the editor lists under its views. */
export const TEMPLATE_VARIABLES = ["agent.name", "agent.email", "mailbox.address", "customer.email", "ticket.number", "ticket.subject", "group.name"] as const;

/** What the editor edits: the name and the HTML. */
export interface TemplateInput {
  name: string;
  html: string;
}

/** The answer read defensively: lists only, rows with an id. */
export function templatesAnswer(data: unknown): TemplatesAnswer {
  const record = data && typeof data === "object" ? (data as Partial<Record<keyof TemplatesAnswer, unknown>>) : {};
  const list = <T,>(value: unknown) => (Array.isArray(value) ? (value.filter((row) => row && typeof row === "object") as T[]) : []);
  return {
    templates: list<ReplyTemplate>(record.templates).filter((row) => typeof row.id === "string"),
    defaults: list<TemplateDefault>(record.defaults),
  };
}

/** A new template: no name, the answer slot alone. */
export function newTemplateInput(): TemplateInput {
  return { name: "", html: BODY_SLOT };
}

/** What the editor starts from for a template: its name and its HTML cleaned, as the editor is fed. */
export function templateInput(template: ReplyTemplate | null): TemplateInput {
  return template ? { name: template.name, html: cleanComposerHtml(template.body_html) } : newTemplateInput();
}

/** The body of a create or a replace. */
export function templateBody(input: TemplateInput): { name: string; body_html: string; body_text: string } {
  const html = cleanComposerHtml(input.html);
  return { name: input.name.trim(), body_html: html, body_text: htmlToPlainText(html) };
}

/** Whether the cleaned HTML keeps the validity rule. */
export function templateHtmlValid(html: string): boolean {
  return isValidTemplate(cleanComposerHtml(html));
}

/** Changed against the baseline: the name or the HTML differs. */
export function templateChanged(input: TemplateInput, baseline: TemplateInput): boolean {
  return input.name !== baseline.name || input.html !== baseline.html;
}

/**
 * Save is possible with a trimmed name (at most 100 code points), valid HTML, nothing running and,
 * for an existing template, a change.
 */
export function templateSavable(input: TemplateInput, baseline: TemplateInput, { existing, busy }: { existing: boolean; busy: boolean }): boolean {
  const name = input.name.trim();
  if (name === "" || Array.from(name).length > NAME_MAX || busy) return false;
  if (!templateHtmlValid(input.html)) return false;
  return !existing || templateChanged(input, baseline);
}

/**
 * The editor's own serialisation of what it was fed becomes the baseline, so that opening a
 * template never counts as an edit; the HTML follows only while it is still what was fed.
 */
export function adoptNormalised(
  state: { input: TemplateInput; baseline: TemplateInput },
  fed: string,
  normalised: string,
): { input: TemplateInput; baseline: TemplateInput } {
  if (state.baseline.html !== fed) return state;
  return {
    baseline: { ...state.baseline, html: normalised },
    input: state.input.html === fed ? { ...state.input, html: normalised } : state.input,
  };
}

/** "Insert answer slot" is offered while the HTML holds no marker, in the two editing views. */
export function slotInsertable(html: string, view: TemplateView): boolean {
  return !html.includes(BODY_MARKER) && (view === "visual" || view === "html");
}

/** The current default of a row: the default with the same scope and target, if any. */
export function currentDefault(defaults: readonly TemplateDefault[], scope: DefaultScope, targetId: string | null): TemplateDefault | undefined {
  return defaults.find((entry) => entry.scope === scope && (scope === "global" ? true : entry.target_id === targetId));
}

/** The body of an assignment; `templateId` null removes the row's own default. */
export function assignmentBody(defaults: readonly TemplateDefault[], scope: DefaultScope, targetId: string | null, templateId: string | null) {
  return {
    scope,
    target_id: scope === "global" ? null : targetId,
    template_id: templateId,
    expected_version: currentDefault(defaults, scope, targetId)?.version ?? 0,
  };
}

/** Whether a query key is about reply templates: its first element contains "reply-template". */
export function isReplyTemplateKey(key: QueryKey): boolean {
  const first = key[0];
  return typeof first === "string" && first.includes("reply-template");
}

export function refreshReplyTemplates(client: QueryClient): Promise<void> {
  return client.invalidateQueries({ predicate: (query) => isReplyTemplateKey(query.queryKey) });
}

/** The failure text of a save, delete, assignment or load. */
export function templateErrorKey(error: unknown): TextKey {
  if (!(error instanceof ApiError)) return "templates.error.failed";
  if (error.status === 412) return "templates.error.stale";
  if (error.status === 409) return error.code === "template_in_use" ? "templates.error.inUse" : "templates.error.name";
  if (error.status === 400) return "templates.error.invalid";
  return "templates.error.failed";
}
