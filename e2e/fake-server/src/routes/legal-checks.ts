// Arbiscan analyses. Two finished ones are made on first use, so the seed itself stays as it is. A new
// analysis answers "running" and is ready from its second read on (the screen reads it every 5 s).
// An address containing "nobody" has no correspondence.
import type { App, Ctx } from "../context.js";
import type { User } from "../data.js";
import { badRequest, forbidden, json, jsonBody, notFound, problem } from "../http.js";
import type { ServerState } from "../state.js";
import { page } from "./main.js";

export interface LegalCheckRecord {
  id: string;
  email: string;
  customer_name?: string;
  requested_at: string;
  finished_at?: string;
  requested_by: string;
  status: "running" | "ready" | "failed";
  failure?: string;
  language: string;
  country?: string;
  deal_type?: string;
  comment?: string;
  prompt_name?: string;
  omitted: number;
  sources: { label: string; kind: string; inbound?: boolean; ticket_number?: number; at?: string }[];
  report?: Record<string, unknown>;
  risk?: string;
  law_country?: string;
  order_numbers: string[];
  reads: number;
}

export const LEGAL_CHECKS = "legalChecks";

const sources = [
  { label: "L1", kind: "letter", inbound: true, ticket_number: 1001, at: "2026-02-01T09:00:00Z" },
  { label: "L2", kind: "letter", inbound: false, ticket_number: 1001, at: "2026-02-02T10:30:00Z" },
  { label: "N1", kind: "note", ticket_number: 1001 },
];

export function sampleReport(): Record<string, unknown> {
  return {
    risk: "high",
    legal_risk: "medium",
    financial_risk: "high",
    law: { country: "DE", basis: "Verkäufer mit Sitz in Deutschland", jurisdiction: "Amtsgericht Berlin", international: "" },
    customer: { name: "Jürgen Größe", kind: "natural_person", country: "DE", deal: "b2c", basis: "privater Kauf" },
    summary: "Der Kunde verlangt nach verspäteter Lieferung den Kaufpreis zurück.",
    issues: [{
      title: "Rücktritt wegen Verzug",
      assessment: "customer_stronger",
      reasoning: "Die zugesagte Frist ist verstrichen.",
      uncertainty: "Ob eine Nachfrist gesetzt wurde.",
      norms: [
        { citation: "§ 323 BGB", url: "https://www.gesetze-im-internet.de/bgb/__323.html", verified: true, explanation: "Rücktritt" },
        { citation: "§ 286 BGB", url: "javascript:alert(1)", verified: false, explanation: "Verzug" },
      ],
      refs: ["L1", "L2"],
    }],
    criminal: [],
    positions: { company: "Lieferung unterwegs", customer: "Frist verpasst" },
    chronology: [{ at: "2026-02-01", party: "customer", event: "Bestellung", refs: ["L1"] }],
    statements: [{ party: "company", kind: "promise", text: "Lieferung bis 10.02.", verdict: "contradicted", quote: { original: "Wir liefern bis zum 10.", translation: "We deliver by the 10th." }, refs: ["L2"] }],
    contradictions: [],
    deadlines: [{ kind: "delivery", description: "Zusage", due: "2026-02-10", status: "missed", refs: ["L2"] }],
    financial: "Bis zu 249 EUR.",
    risks: [{ kind: "financial", level: "high", description: "Rückzahlung" }],
    next_steps: ["Sendungsverfolgung prüfen"],
    missing_evidence: ["Versandbeleg"],
    uncertainty: "",
    conclusion: "Der Kunde ist voraussichtlich im Recht.",
    reply: { text: "Sehr geehrter Herr Größe,\n\nwir prüfen Ihre Sendung.\n\nMit freundlichen Grüßen\n[Name]" },
  };
}

export function legalChecksOf(state: ServerState): LegalCheckRecord[] {
  const list = state.collection<LegalCheckRecord>(LEGAL_CHECKS);
  if (list.length > 0 || state.data.extra.has(`${LEGAL_CHECKS}.made`)) return list;
  state.data.extra.set(`${LEGAL_CHECKS}.made`, []);
  const admin = state.data.users.find((u) => u.role === "admin")!;
  const at = (hours: number) => new Date(state.clock() - hours * 3_600_000).toISOString();
  list.push(
    {
      id: "7a1c0000-0000-4000-8000-000000000001", email: "juergen@kunde.example", customer_name: "Jürgen Größe",
      requested_at: at(5), finished_at: at(4.9), requested_by: admin.id, status: "ready", language: "de", omitted: 0,
      sources, report: sampleReport(), risk: "high", law_country: "DE", order_numbers: ["A-100", "A-101"], reads: 0,
    },
    {
      id: "7a1c0000-0000-4000-8000-000000000002", email: "anna@kunde.example", requested_at: at(30), finished_at: at(29.9),
      requested_by: admin.id, status: "failed", language: "en", country: "AT", omitted: 0, sources: [], order_numbers: [], reads: 0,
    },
  );
  return list;
}

const shown = ({ reads: _reads, ...record }: LegalCheckRecord) => record;

export function registerLegalChecks(app: App, state: ServerState): void {
  const me = (c: Ctx): User => c.get("principal")!.user;
  const checks = () => legalChecksOf(state);
  const allowed = (c: Ctx) => me(c).role !== "auditor";

  app.get("/api/v1/legal-checks", (c) => {
    if (!allowed(c)) return forbidden(c);
    const q = new URL(c.req.url).searchParams;
    const text = q.get("q")?.toLowerCase();
    const from = q.get("from");
    const until = q.get("until");
    const found = checks()
      .filter((x) => !text || [x.email, x.customer_name ?? "", ...x.order_numbers].some((v) => v.toLowerCase().includes(text)))
      .filter((x) => (!from || x.requested_at >= from) && (!until || x.requested_at < until))
      .filter((x) => !q.get("requested_by") || x.requested_by === q.get("requested_by"))
      .filter((x) => !q.get("country") || (x.law_country ?? x.country) === q.get("country"))
      .filter((x) => !q.get("risk") || x.risk === q.get("risk"))
      .sort((a, b) => b.requested_at.localeCompare(a.requested_at));
    const p = page(c, found);
    if (p instanceof Response) return p;
    return json({ items: p.items.map(({ report: _report, ...x }) => shown(x as LegalCheckRecord)), next_cursor: p.next_cursor });
  });

  app.get("/api/v1/legal-checks/:check", (c) => {
    if (!allowed(c)) return forbidden(c);
    const check = checks().find((x) => x.id === c.req.param("check"));
    if (!check) return notFound(c);
    check.reads += 1;
    if (check.status === "running" && check.reads >= 2) {
      Object.assign(check, { status: "ready", finished_at: new Date(state.clock()).toISOString(), report: sampleReport(), risk: "high", law_country: "DE" });
    }
    return json(shown(check));
  });

  app.post("/api/v1/legal-checks", async (c) => {
    if (!allowed(c)) return problem(c, 403, "forbidden", "Forbidden", "No access to Arbiscan.");
    if (!state.data.aiStatus.enabled) return problem(c, 400, "ai_disabled", "Bad Request", "AI is off.");
    if (!state.data.aiStatus.legal_check) return problem(c, 400, "legal_check_disabled", "Bad Request", "Arbiscan is off.");
    const body = await jsonBody(c);
    const email = typeof body?.email === "string" ? body.email.trim().toLowerCase() : "";
    const comment = typeof body?.comment === "string" ? body.comment : undefined;
    if (!/^[^@\s]+@[^@\s]+$/.test(email) || typeof body?.language !== "string" || (comment !== undefined && Array.from(comment).length > 10_000)) {
      return badRequest(c, "Check the address, the language and the comment.");
    }
    if (email.includes("nobody")) return problem(c, 422, "no_correspondence", "Unprocessable Content", "No letter with this address.");
    if (checks().some((x) => x.email === email && x.status === "running")) {
      return problem(c, 409, "legal_check_running", "Conflict", "An analysis of this address is running.");
    }
    const record: LegalCheckRecord = {
      id: crypto.randomUUID(), email, requested_at: new Date(state.clock()).toISOString(), requested_by: me(c).id,
      status: "running", language: body.language, omitted: 0, sources, order_numbers: [], reads: 0,
      ...(typeof body.country === "string" ? { country: body.country } : {}),
      ...(typeof body.deal_type === "string" ? { deal_type: body.deal_type } : {}),
      ...(comment !== undefined ? { comment } : {}),
    };
    checks().push(record);
    return json(shown(record), 201);
  });
}
