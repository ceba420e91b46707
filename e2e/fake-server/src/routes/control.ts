// Test-control routes under /__test: read the request log, inject answers, act as a colleague,
// reset the data. Outside /api/v1 and answered only to loopback callers.
import { isLoopbackRequest, type App } from "../context.js";
import { badRequest, json, jsonBody, noContent, notFound, problem } from "../http.js";
import type { ServerState } from "../state.js";
import type { UpdateService } from "./updates.js";
import { iso } from "../util.js";

export function registerControl(app: App, state: ServerState, updates: UpdateService): void {
  app.use("/__test/*", async (c, next) => {
    if (!isLoopbackRequest(c)) return problem(c, 403, "forbidden", "Forbidden", "Test control is for loopback callers.");
    return next();
  });

  app.post("/__test/reset", async (c) => {
    const body = (await jsonBody(c)) ?? {};
    state.reset({
      seed: typeof body.seed === "number" ? body.seed : undefined,
      tickets: typeof body.tickets === "number" ? body.tickets : undefined,
    });
    updates.reset();
    return noContent();
  });

  // Request log: ?path= (prefix), ?since= (sequence number after which to list).
  app.get("/__test/requests", (c) => {
    const q = new URL(c.req.url).searchParams;
    const prefix = q.get("path") ?? "";
    const since = Number(q.get("since") ?? "0");
    return json({ requests: state.log.filter((r) => r.seq > since && r.path.startsWith(prefix)) });
  });
  app.delete("/__test/requests", () => {
    state.log = [];
    return noContent();
  });

  // Injected answers: {method?, path, status, body?, headers?, times?, delay_ms?}.
  app.post("/__test/answers", async (c) => {
    const body = await jsonBody(c);
    if (!body || typeof body.path !== "string" || typeof body.status !== "number") {
      return badRequest(c, "Give at least path and status.");
    }
    const answer = state.addAnswer({
      method: typeof body.method === "string" ? body.method.toUpperCase() : null,
      path: body.path,
      status: body.status,
      body: body.body ?? null,
      headers: (body.headers as Record<string, string>) ?? {},
      times: typeof body.times === "number" ? body.times : 1,
      delay_ms: typeof body.delay_ms === "number" ? body.delay_ms : 0,
    });
    return json(answer, 201);
  });
  app.get("/__test/answers", () => json({ answers: state.answers }));
  app.delete("/__test/answers", () => {
    state.answers = [];
    return noContent();
  });

  // Fixtures as the server holds them, so tests can pick records and people.
  app.get("/__test/data", () => {
    const d = state.data;
    return json({
      company: d.company,
      users: d.users,
      groups: d.groups,
      views: d.views,
      mail_accounts: d.mailAccounts,
      tickets: d.tickets,
    });
  });

  // Every token and code issued, and the sign-ins they belong to.
  app.get("/__test/tokens", () =>
    json({
      tokens: state.allTokens(),
      families: [...state.families.values()],
      codes: [...state.codes.values()],
    }),
  );
  // Makes every access token invalid, so the next API call meets 401 and refreshes.
  app.post("/__test/tokens/expire", () => {
    for (const f of state.families.values()) {
      if (f.access) f.pastAccess.push(f.access);
      f.access = null;
    }
    return noContent();
  });
  app.post("/__test/changes/expire", () => {
    state.expireChanges();
    return noContent();
  });

  app.put("/__test/ai-status", async (c) => {
    const body = (await jsonBody(c)) ?? {};
    Object.assign(state.data.aiStatus, body);
    return json(state.data.aiStatus);
  });

  // Acting as a colleague: {as?, action: "change" | "delete" | "notify" | "create", ...}.
  app.post("/__test/colleague", async (c) => {
    const body = await jsonBody(c);
    if (!body || typeof body.action !== "string") return badRequest(c, "Give an action.");
    const actor = state.person(typeof body.as === "string" ? body.as : "agent@northwind.test");
    if (!actor) return badRequest(c, "Unknown colleague.");
    switch (body.action) {
      case "change": {
        const t = state.ticket(String(body.ticket_id));
        if (!t) return notFound(c);
        const fields = (body.fields as Record<string, unknown>) ?? {};
        for (const k of ["status", "priority", "subject", "assignee_id", "group_id"] as const) {
          if (k in fields) (t as unknown as Record<string, unknown>)[k] = fields[k];
        }
        if (fields.unread === true) t.read_by = [];
        state.touchTicket(t, actor.id);
        return json({ ticket: { id: t.id, version: t.version } });
      }
      case "delete": {
        const t = state.ticket(String(body.ticket_id));
        if (!t) return notFound(c);
        t.trash = { deleted_by: actor.id, purge_at: iso(state.clock() + 30 * 86400_000) };
        t.version++;
        t.updated_at = state.now();
        state.recordChange({ object_type: "ticket", object_id: t.id, op: "delete", ticket_id: t.id });
        return json({ ticket: { id: t.id, version: t.version } });
      }
      case "create": {
        const template = state.data.tickets[0]!;
        const number = Math.max(...state.data.tickets.map((t) => t.number)) + 1;
        const t = {
          ...template,
          id: crypto.randomUUID(),
          number,
          version: 1,
          subject: typeof body.subject === "string" ? body.subject : `New request ${number}`,
          status: "new" as const,
          read_by: [],
          assignee_id: null,
          trash: null,
          newsletter: null,
          created_at: state.now(),
          updated_at: state.now(),
          tags: [],
        };
        state.data.tickets.push(t);
        state.recordChange({ object_type: "ticket", object_id: t.id, op: "create", ticket_id: t.id });
        return json({ ticket: { id: t.id, number: t.number, version: t.version } }, 201);
      }
      case "notify": {
        const target = state.person(typeof body.user === "string" ? body.user : "admin@northwind.test");
        if (!target) return badRequest(c, "Unknown person to notify.");
        const n = state.notify(target, {
          type: typeof body.type === "string" ? body.type : "mention",
          ticket_id: typeof body.ticket_id === "string" ? body.ticket_id : null,
          actor: { type: "user", id: actor.id },
        });
        return json({ notification: n }, 201);
      }
      default:
        return badRequest(c, "Unknown action.");
    }
  });

  app.put("/__test/release", async (c) => {
    const body = await jsonBody(c);
    if (body === null) {
      updates.setRelease(null);
      return noContent();
    }
    return json(updates.setRelease(body));
  });
  app.delete("/__test/release", () => {
    updates.setRelease(null);
    return noContent();
  });
  app.get("/__test/update-keys", () => json(updates.publicKeys()));
}
