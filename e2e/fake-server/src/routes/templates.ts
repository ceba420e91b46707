// Reply templates with their defaults per mailbox, group and company, and text blocks (a person's
// own and the company's shared ones).
import { randomUUID } from "node:crypto";
import { type App, type Ctx, me } from "../context.js";
import type { User } from "../data.js";
import { badRequest, checkIfMatch, forbidden, json, jsonBody, noContent, notFound, problem } from "../http.js";
import type { ReplyTemplateRecord, TemplateDefaultRecord, TextBlockRecord } from "../seed-templates.js";
import type { ServerState } from "../state.js";
import { holds } from "./settings.js";

const BODY_MARKER = "{{reply.body}}";
const BODY_SLOT = `<p>${BODY_MARKER}</p>`;
/** The placeholders the server fills. */
export const KNOWN_VARIABLES = new Set([
  "agent.name",
  "agent.email",
  "mailbox.address",
  "customer.email",
  "customer.name",
  "ticket.number",
  "ticket.subject",
  "group.name",
]);
const HTML_MAX_BYTES = 500 * 1024;
const TEXT_MAX = 100_000;
export const TEXT_BLOCK_LIMIT = 200;

export function replyTemplates(state: ServerState): ReplyTemplateRecord[] {
  return state.collection<ReplyTemplateRecord>("replyTemplates");
}

export function templateDefaults(state: ServerState): TemplateDefaultRecord[] {
  return state.collection<TemplateDefaultRecord>("replyTemplateDefaults");
}

export function textBlocks(state: ServerState): TextBlockRecord[] {
  return state.collection<TextBlockRecord>("textBlocks");
}

/** The template a ticket's reply starts with: the group's, else the mailbox's, else the global one. */
export function defaultTemplateId(state: ServerState, groupId: string | null, mailboxId: string | null): string | null {
  const defaults = templateDefaults(state);
  const of = (scope: TemplateDefaultRecord["scope"], target: string | null) =>
    defaults.find((d) => d.scope === scope && (scope === "global" || d.target_id === target))?.template_id ?? null;
  return (groupId ? of("group", groupId) : null) ?? (mailboxId ? of("mailbox", mailboxId) : null) ?? of("global", null);
}

/** The text blocks a person sees: their own and the shared ones. */
export function visibleBlocks(state: ServerState, user: User): TextBlockRecord[] {
  return textBlocks(state).filter((b) => b.shared || b.owner_id === user.id);
}

function count(text: string, piece: string): number {
  return text.split(piece).length - 1;
}

function unknownVariable(text: string, allowed: ReadonlySet<string>): boolean {
  return Array.from(text.matchAll(/\{\{([^{}]+)\}\}/g), (m) => m[1]!).some((name) => !allowed.has(name));
}

function codePoints(text: string): number {
  return Array.from(text).length;
}

function templateView(t: ReplyTemplateRecord) {
  return { id: t.id, version: t.version, name: t.name, body_html: t.body_html, body_text: t.body_text };
}

function blockView(b: TextBlockRecord) {
  return { id: b.id, version: b.version, name: b.name, category: b.category, shared: b.shared, body_html: b.body_html, body_text: b.body_text };
}

type TemplateInput = { name: string; body_html: string; body_text: string };

function readTemplate(body: Record<string, unknown> | null): TemplateInput | string {
  const name = typeof body?.name === "string" ? body.name.trim() : "";
  if (name === "" || codePoints(name) > 100) return "name is 1 to 100 characters.";
  const html = body!.body_html;
  const text = body!.body_text;
  if (typeof html !== "string" || typeof text !== "string") return "body_html and body_text are texts.";
  if (Buffer.byteLength(html) > HTML_MAX_BYTES || text.length > TEXT_MAX) return "The template is too long.";
  if (count(html, BODY_MARKER) !== 1 || count(html, BODY_SLOT) !== 1) return "The answer slot occurs once, as a paragraph of its own.";
  if (unknownVariable(html, new Set([...KNOWN_VARIABLES, "reply.body"]))) return "The template names an unknown variable.";
  return { name, body_html: html, body_text: text };
}

type BlockInput = { name: string; category: string | null; body_html: string; body_text: string };

function readBlock(body: Record<string, unknown> | null): BlockInput | string {
  const name = typeof body?.name === "string" ? body.name.trim() : "";
  if (name === "" || codePoints(name) > 100) return "name is 1 to 100 characters.";
  const category = body!.category ?? null;
  if (category !== null && (typeof category !== "string" || codePoints(category.trim()) > 50)) return "category is at most 50 characters.";
  const html = body!.body_html;
  const text = body!.body_text;
  if (typeof html !== "string" || typeof text !== "string" || text.trim() === "") return "The block needs a text.";
  if (Buffer.byteLength(html) > HTML_MAX_BYTES || text.length > TEXT_MAX) return "The block is too long.";
  if (unknownVariable(html, KNOWN_VARIABLES) || unknownVariable(text, KNOWN_VARIABLES)) return "The block names an unknown variable.";
  const trimmed = typeof category === "string" ? category.trim() : "";
  return { name, category: trimmed === "" ? null : trimmed, body_html: html, body_text: text };
}

function sameName(a: string, b: string): boolean {
  return a.toLocaleLowerCase() === b.toLocaleLowerCase();
}

export function registerTemplates(app: App, state: ServerState): void {
  const mayEdit = (c: Ctx) => holds(state, me(c), "templates.edit");

  app.get("/api/v1/reply-templates", (c) => {
    if (!mayEdit(c)) return forbidden(c);
    return json({ templates: replyTemplates(state).map(templateView), defaults: templateDefaults(state) });
  });

  app.post("/api/v1/reply-templates", async (c) => {
    if (!mayEdit(c)) return forbidden(c);
    const input = readTemplate(await jsonBody(c));
    if (typeof input === "string") return badRequest(c, input);
    const templates = replyTemplates(state);
    if (templates.some((t) => sameName(t.name, input.name))) return problem(c, 409, "name_taken", "Conflict", "A template of this name exists.");
    const record: ReplyTemplateRecord = { id: randomUUID(), version: 1, ...input };
    templates.push(record);
    return json(templateView(record), 201);
  });

  app.put("/api/v1/reply-templates/:template", async (c) => {
    if (!mayEdit(c)) return forbidden(c);
    const templates = replyTemplates(state);
    const record = templates.find((t) => t.id === c.req.param("template"));
    if (!record) return notFound(c);
    const stale = checkIfMatch(c, record.version);
    if (stale) return stale;
    const input = readTemplate(await jsonBody(c));
    if (typeof input === "string") return badRequest(c, input);
    if (templates.some((t) => t !== record && sameName(t.name, input.name))) return problem(c, 409, "name_taken", "Conflict", "A template of this name exists.");
    Object.assign(record, input, { version: record.version + 1 });
    return json(templateView(record));
  });

  app.delete("/api/v1/reply-templates/:template", (c) => {
    if (!mayEdit(c)) return forbidden(c);
    const templates = replyTemplates(state);
    const at = templates.findIndex((t) => t.id === c.req.param("template"));
    if (at < 0) return notFound(c);
    const stale = checkIfMatch(c, templates[at]!.version);
    if (stale) return stale;
    if (templateDefaults(state).some((d) => d.template_id === templates[at]!.id)) {
      return problem(c, 409, "template_in_use", "Conflict", "The template is a default of a mailbox, a group or the company.");
    }
    templates.splice(at, 1);
    return noContent();
  });

  // One default per scope and target; expected_version guards it as If-Match guards a record (0: none yet).
  app.put("/api/v1/reply-template-defaults", async (c) => {
    if (!mayEdit(c)) return forbidden(c);
    const body = await jsonBody(c);
    const scope = body?.scope;
    if (scope !== "global" && scope !== "mailbox" && scope !== "group") return badRequest(c, "scope is global, mailbox or group.");
    const target = scope === "global" ? null : body!.target_id;
    if (scope !== "global") {
      const known = scope === "mailbox" ? state.data.mailAccounts.some((m) => m.id === target) : state.data.groups.some((g) => g.id === target);
      if (typeof target !== "string" || !known) return badRequest(c, "target_id names no such mailbox or group.");
    }
    const templateId = body!.template_id ?? null;
    if (templateId !== null && !replyTemplates(state).some((t) => t.id === templateId)) return badRequest(c, "template_id names no template.");
    const expected = body!.expected_version;
    if (typeof expected !== "number" || !Number.isInteger(expected) || expected < 0) return badRequest(c, "expected_version is a whole number.");
    const defaults = templateDefaults(state);
    const at = defaults.findIndex((d) => d.scope === scope && d.target_id === target);
    const current = at < 0 ? undefined : defaults[at]!;
    if ((current?.version ?? 0) !== expected) return problem(c, 412, "version_conflict", "Precondition Failed", "The default was changed by someone else.");
    if (templateId === null) {
      if (current) defaults.splice(at, 1);
      return json({ scope, target_id: target, template_id: null, version: 0 });
    }
    if (current) {
      current.template_id = templateId as string;
      current.version++;
      return json(current);
    }
    const record: TemplateDefaultRecord = { scope, target_id: target as string | null, template_id: templateId as string, version: 1 };
    defaults.push(record);
    return json(record);
  });

  app.get("/api/v1/text-blocks", (c) => {
    const url = new URL(c.req.url);
    const q = (url.searchParams.get("q") ?? "").trim().toLocaleLowerCase();
    const category = url.searchParams.get("category") ?? "";
    const items = visibleBlocks(state, me(c)).filter(
      (b) =>
        (q === "" || b.name.toLocaleLowerCase().includes(q) || b.body_text.toLocaleLowerCase().includes(q)) &&
        (category === "" || b.category === category),
    );
    items.sort((a, b) => a.name.localeCompare(b.name));
    return json({ items: items.map(blockView) });
  });

  app.get("/api/v1/text-blocks/categories", (c) => {
    const categories = new Set(visibleBlocks(state, me(c)).flatMap((b) => (b.category ? [b.category] : [])));
    return json({ categories: [...categories].sort((a, b) => a.localeCompare(b)) });
  });

  app.post("/api/v1/text-blocks", async (c) => {
    const user = me(c);
    const body = await jsonBody(c);
    const shared = body?.shared === true;
    if (shared && !holds(state, user, "templates.edit")) return forbidden(c, "Shared blocks are kept by an administrator.");
    const input = readBlock(body);
    if (typeof input === "string") return badRequest(c, input);
    const blocks = textBlocks(state);
    const sameList = blocks.filter((b) => (shared ? b.shared : !b.shared && b.owner_id === user.id));
    if (sameList.some((b) => sameName(b.name, input.name))) return problem(c, 409, "name_taken", "Conflict", "A block of this name exists.");
    if (sameList.length >= TEXT_BLOCK_LIMIT) return problem(c, 422, "limit_reached", "Unprocessable Content", "The limit of blocks is reached.");
    const record: TextBlockRecord = { id: randomUUID(), version: 1, shared, owner_id: shared ? null : user.id, ...input };
    blocks.push(record);
    return json(blockView(record), 201);
  });

  const editable = (c: Ctx): TextBlockRecord | Response => {
    const user = me(c);
    const record = visibleBlocks(state, user).find((b) => b.id === c.req.param("block"));
    if (!record) return notFound(c);
    if (record.shared && !holds(state, user, "templates.edit")) return forbidden(c, "Shared blocks are kept by an administrator.");
    const stale = checkIfMatch(c, record.version);
    return stale ?? record;
  };

  app.put("/api/v1/text-blocks/:block", async (c) => {
    const record = editable(c);
    if (record instanceof Response) return record;
    const input = readBlock(await jsonBody(c));
    if (typeof input === "string") return badRequest(c, input);
    const sameList = textBlocks(state).filter((b) => b !== record && b.shared === record.shared && b.owner_id === record.owner_id);
    if (sameList.some((b) => sameName(b.name, input.name))) return problem(c, 409, "name_taken", "Conflict", "A block of this name exists.");
    Object.assign(record, input, { version: record.version + 1 });
    return json(blockView(record));
  });

  app.delete("/api/v1/text-blocks/:block", (c) => {
    const record = editable(c);
    if (record instanceof Response) return record;
    const blocks = textBlocks(state);
    blocks.splice(blocks.indexOf(record), 1);
    return noContent();
  });
}
