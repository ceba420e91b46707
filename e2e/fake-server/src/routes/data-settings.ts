// The trash term (PUT /settings/trash; its GET sits with the bulk actions that read it) and the
// company's newsletter sender rules.
import { randomUUID } from "node:crypto";
import { type App, type Ctx, me } from "../context.js";
import { badRequest, forbidden, json, jsonBody, noContent, notFound } from "../http.js";
import type { ServerState } from "../state.js";
import { trashSettings } from "./bulk.js";
import { holds } from "./settings.js";

export interface SenderRule {
  id: string;
  pattern: string;
  kind: "address" | "domain";
  verdict: "newsletter" | "request";
}

const ADDRESS = /^[^\s@]+@[a-z0-9-]+(\.[a-z0-9-]+)+$/i;
const DOMAIN = /^[a-z0-9-]+(\.[a-z0-9-]+)+$/i;

/** The kind of a pattern, or null when it is neither an address nor a domain. */
export function patternKind(pattern: string): SenderRule["kind"] | null {
  if (ADDRESS.test(pattern)) return "address";
  if (DOMAIN.test(pattern)) return "domain";
  return null;
}

export function senderRules(state: ServerState): SenderRule[] {
  return state.collection<SenderRule>("newsletter-senders");
}

export function registerDataSettings(app: App, state: ServerState): void {
  app.put("/api/v1/settings/trash", async (c) => {
    if (!holds(state, me(c), "privacy.edit")) return forbidden(c);
    const body = await jsonBody(c);
    const days = body?.trash_days;
    if (typeof days !== "number" || !Number.isInteger(days) || days < 1 || days > 365) {
      return badRequest(c, "trash_days is a whole number from 1 to 365.");
    }
    if (typeof body!.manual_purge !== "boolean") return badRequest(c, "manual_purge is true or false.");
    const settings = trashSettings(state);
    settings.retention_days = days;
    settings.manual_purge = body!.manual_purge;
    settings.version++;
    return json({ trash_days: settings.retention_days, manual_purge: settings.manual_purge });
  });

  app.get("/api/v1/settings/newsletter-senders", (c) => {
    if (!holds(state, me(c), "newsletters.edit")) return forbidden(c);
    return json(senderRules(state));
  });

  // A new rule moves at once the tickets whose sender it names; removing one moves nothing back.
  app.post("/api/v1/settings/newsletter-senders", async (c) => {
    const user = me(c);
    if (!holds(state, user, "newsletters.edit")) return forbidden(c);
    const body = await jsonBody(c);
    const pattern = typeof body?.pattern === "string" ? body.pattern.trim().toLowerCase() : "";
    const kind = patternKind(pattern);
    if (!kind) return badRequest(c, "Enter an email address or a domain.", "invalid_pattern");
    const verdict = body!.verdict;
    if (verdict !== "newsletter" && verdict !== "request") return badRequest(c, "verdict is newsletter or request.");
    const rules = senderRules(state);
    const existing = rules.find((rule) => rule.pattern === pattern);
    if (existing) existing.verdict = verdict;
    else rules.push({ id: randomUUID(), pattern, kind, verdict });
    let moved = 0;
    for (const ticket of state.data.tickets) {
      if (ticket.trash || !ticket.last_from) continue;
      const from = ticket.last_from.toLowerCase();
      const same = kind === "address" ? from === pattern : from.endsWith(`@${pattern}`);
      if (!same || (ticket.newsletter !== null) === (verdict === "newsletter")) continue;
      ticket.newsletter = verdict === "newsletter" ? "sender_rule" : null;
      state.touchTicket(ticket, user.id);
      moved++;
    }
    return json({ moved });
  });

  app.delete("/api/v1/settings/newsletter-senders/:sender", (c) => {
    if (!holds(state, me(c), "newsletters.edit")) return forbidden(c);
    const rules = senderRules(state);
    const at = rules.findIndex((rule) => rule.id === c.req.param("sender"));
    if (at < 0) return notFound(c);
    rules.splice(at, 1);
    return noContent();
  });
}
