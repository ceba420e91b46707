import { i18n, initTexts } from "@/i18n";
import { eventText, skippedLines, type TicketEvent } from "./history";
import {
  assigneeOptions,
  erpBuyerLink,
  erpOrderDate,
  erpOrderLink,
  gapBetween,
  gapText,
  insertMention,
  isReadOnly,
  mentionCandidates,
  mentionsIn,
  mentionTrigger,
  readerCommandOf,
  statusChoices,
  UNASSIGNED,
  weaveThread,
  withTag,
  type KeyTarget,
  type ReaderKeyState,
} from "./rules";

beforeAll(async () => {
  await initTexts("en");
});

const t = i18n.getFixedT("en");

describe("thread weaving", () => {
  const m = (id: string, sent_at: string | null) => ({ id, direction: "in" as const, sent_at });
  const n = (id: string, created_at: string) => ({ id, created_at });
  const order = (entries: ReturnType<typeof weaveThread>) => entries.map((e) => (e.kind === "message" ? e.message.id : e.note.id));

  it.each([
    {
      name: "notes go before the first message sent after them, leftovers at the end",
      messages: [m("m1", "2026-01-01T10:00:00Z"), m("m2", "2026-01-01T12:00:00Z")],
      notes: [n("n3", "2026-01-01T13:00:00Z"), n("n1", "2026-01-01T09:00:00Z"), n("n2", "2026-01-01T11:00:00Z")],
      want: ["n1", "m1", "n2", "m2", "n3"],
    },
    {
      name: "a note at the same time as a message follows it; equal note times go by id",
      messages: [m("m1", "2026-01-01T10:00:00Z")],
      notes: [n("b", "2026-01-01T10:00:00Z"), n("a", "2026-01-01T10:00:00Z")],
      want: ["m1", "a", "b"],
    },
    {
      name: "a last message without a time collects every note at the end",
      messages: [m("m1", null)],
      notes: [n("n1", "2026-01-01T09:00:00Z"), n("n2", "2026-01-01T11:00:00Z")],
      want: ["m1", "n1", "n2"],
    },
    {
      name: "a message without a time takes no notes before it; the next one does",
      messages: [m("m1", null), m("m2", "2026-01-01T12:00:00Z")],
      notes: [n("n1", "2026-01-01T09:00:00Z")],
      want: ["m1", "n1", "m2"],
    },
  ])("$name", ({ messages, notes, want }) => {
    expect(order(weaveThread(messages, notes))).toEqual(want);
  });
});

describe("gap lines", () => {
  const at = (direction: "in" | "out", seconds: number | null) => ({
    id: "x",
    direction,
    sent_at: seconds === null ? null : new Date(Date.UTC(2026, 0, 1) + seconds * 1000).toISOString(),
  });
  it.each([
    { before: at("in", 0), after: at("in", 30), kind: "same", text: "right after" },
    { before: at("in", 0), after: at("out", 30), kind: "reply", text: "replied right away" },
    { before: at("out", 0), after: at("in", 30), kind: "customer", text: "customer replied right away" },
    { before: at("in", 0), after: at("out", 90 * 60), kind: "reply", text: "replied after 1 hr 30 min" },
    { before: at("out", 0), after: at("in", 1501 * 60), kind: "customer", text: "customer replied after 1 day 1 hr" },
    { before: at("in", 0), after: at("in", 1500 * 60 + 59), kind: "same", text: "1 day 1 hr later" },
    { before: at("in", 100), after: at("in", 0), kind: "same", text: "right after" },
    { before: at("in", null), after: at("out", 60), kind: "reply", text: undefined },
  ])("$kind: $text", ({ before, after, kind, text }) => {
    const gap = gapBetween(before, after);
    expect(gap.kind).toBe(kind);
    expect(gapText(gap, t, "en")).toBe(text);
  });
});

describe("read-only rule", () => {
  it.each([
    { ticket: {}, permissions: ["reply"], readOnly: false },
    { ticket: {}, permissions: ["assign"], readOnly: true },
    { ticket: { trash: { deleted_by: "u1" } }, permissions: ["reply", "assign"], readOnly: true },
  ])("$ticket with $permissions: $readOnly", ({ ticket, permissions, readOnly }) => {
    expect(isReadOnly(ticket, permissions)).toBe(readOnly);
  });
});

describe("keyboard", () => {
  const key = (code: string, mods: Partial<Record<"ctrlKey" | "metaKey" | "altKey" | "shiftKey" | "repeat", boolean>> = {}) => ({
    code,
    ctrlKey: false,
    metaKey: false,
    altKey: false,
    shiftKey: false,
    repeat: false,
    ...mods,
  });
  const body: KeyTarget = { tag: "BODY", editable: false, inComposer: false };
  const input: KeyTarget = { tag: "INPUT", editable: false, inComposer: false };
  const editor: KeyTarget = { tag: "DIV", editable: true, inComposer: true };
  const textbox: KeyTarget = { tag: "DIV", editable: false, role: "textbox", inComposer: false };
  const open: ReaderKeyState = { writable: true, status: "open", inTrash: false, pending: false, layerOpen: false };
  const linux = "Linux x86_64";
  it.each([
    { event: key("Delete"), target: body, state: open, platform: linux, want: "trash" },
    { event: key("KeyJ", { ctrlKey: true }), target: body, state: open, platform: linux, want: "trash" },
    { event: key("Delete"), target: input, state: open, platform: linux, want: undefined },
    { event: key("Delete"), target: editor, state: open, platform: linux, want: undefined },
    { event: key("Delete"), target: textbox, state: open, platform: linux, want: undefined },
    { event: key("Delete"), target: body, state: { ...open, layerOpen: true }, platform: linux, want: undefined },
    { event: key("Delete"), target: body, state: { ...open, inTrash: true }, platform: linux, want: undefined },
    { event: key("Delete"), target: body, state: { ...open, writable: false }, platform: linux, want: undefined },
    { event: key("Delete", { shiftKey: true }), target: body, state: open, platform: linux, want: undefined },
    { event: key("Backspace", { metaKey: true }), target: body, state: open, platform: "MacIntel", want: "trash" },
    { event: key("Delete"), target: body, state: open, platform: "MacIntel", want: undefined },
    { event: key("KeyW", { ctrlKey: true }), target: body, state: open, platform: linux, want: "reply" },
    { event: key("KeyW", { ctrlKey: true }), target: input, state: open, platform: linux, want: undefined },
    { event: key("KeyW", { ctrlKey: true }), target: body, state: { ...open, layerOpen: true }, platform: linux, want: undefined },
    { event: key("KeyW", { ctrlKey: true, repeat: true }), target: body, state: open, platform: linux, want: undefined },
    { event: key("KeyW", { metaKey: true }), target: body, state: open, platform: "MacIntel", want: "reply" },
    { event: key("KeyD", { ctrlKey: true }), target: body, state: open, platform: linux, want: "resolve" },
    { event: key("KeyD", { ctrlKey: true }), target: body, state: { ...open, status: "closed" }, platform: linux, want: undefined },
    { event: key("KeyD", { ctrlKey: true }), target: body, state: { ...open, pending: true }, platform: linux, want: undefined },
    { event: key("F3", { altKey: true }), target: body, state: { ...open, writable: false }, platform: linux, want: "unread" },
    { event: key("F3", { altKey: true }), target: input, state: open, platform: linux, want: undefined },
  ])("$event.code on $target.tag ($platform) → $want", ({ event, target, state, platform, want }) => {
    expect(readerCommandOf(event, target, state, platform)).toBe(want);
  });
});

describe("details", () => {
  it.each([
    ["new", ["new", "open", "pending", "resolved", "closed"]],
    ["open", ["open", "pending", "resolved", "closed"]],
    ["pending", ["pending", "open", "resolved", "closed"]],
    ["resolved", ["resolved", "open", "closed"]],
    ["closed", ["closed", "open"]],
  ])("status %s offers %j", (status, want) => {
    expect(statusChoices(status)).toEqual(want);
  });

  const users = [
    { id: "u1", name: "Ann", role: "agent" },
    { id: "u2", name: "Bob", role: "auditor" },
    { id: "u3", name: "Cy", role: "admin" },
  ];
  it.each([
    { current: null, want: [[UNASSIGNED, "unassigned"], ["u1", "Ann (you)"], ["u3", "Cy"]] },
    { current: "u2", want: [[UNASSIGNED, "unassigned"], ["u1", "Ann (you)"], ["u2", "Bob"], ["u3", "Cy"]] },
    { current: "gone", want: [[UNASSIGNED, "unassigned"], ["u1", "Ann (you)"], ["u3", "Cy"], ["gone", "a colleague"]] },
  ])("assignee options with $current assigned", ({ current, want }) => {
    expect(assigneeOptions(users, "u1", current, t).map((o) => [o.value, o.label])).toEqual(want);
  });

  const twenty = Array.from({ length: 20 }, (_, i) => `t${i}`);
  it.each([
    { tags: ["a"], text: "  b ", want: ["a", "b"] },
    { tags: ["a"], text: "a", want: undefined },
    { tags: ["a"], text: "   ", want: undefined },
    { tags: twenty, text: "new", want: undefined },
    { tags: [], text: "x".repeat(51), want: undefined },
  ])("adding $text", ({ tags, text, want }) => {
    expect(withTag(tags, text)).toEqual(want);
  });
});

describe("ERP links and dates", () => {
  it("builds the order and buyer pages on the fixed origin, members encoded in order", () => {
    expect(erpOrderLink("12&x=1")).toBe("https://www.afterbuy.de/afterbuy/auktionsliste.aspx?art=edit&id=12%26x%3D1&rsposition=0&ref=%2Fafterbuy%2Fauktionsliste.aspx");
    expect(erpBuyerLink(77)).toBe("https://www.afterbuy.de/afterbuy/kaeufer.aspx?id=77&art=edit");
    expect(new URL(erpOrderLink("//evil.example/")).origin).toBe("https://www.afterbuy.de");
  });
  it.each([
    ["2026-03-05T10:00:00+02:00", [2026, 2, 5]],
    ["2026-03-05", [2026, 2, 5]],
    ["2026-02-30", undefined],
    ["05.03.2026", undefined],
    ["", undefined],
  ])("order date %s", (text, want) => {
    const date = erpOrderDate(text);
    expect(date ? [date.getFullYear(), date.getMonth(), date.getDate()] : undefined).toEqual(want);
  });
});

describe("mentions", () => {
  it.each([
    { text: "@an", caret: 3, want: { at: 0, query: "an" } },
    { text: "hi @An", caret: 6, want: { at: 3, query: "An" } },
    { text: "mail@ann", caret: 8, want: undefined },
    { text: "x1@ann", caret: 6, want: undefined },
    { text: "@an\nx", caret: 5, want: undefined },
    { text: "@" + "a".repeat(60), caret: 61, want: { at: 0, query: "a".repeat(60) } },
    { text: "@" + "a".repeat(61), caret: 62, want: undefined },
    { text: "@ann later", caret: 2, want: { at: 0, query: "a" } },
  ])("trigger in $text at $caret", ({ text, caret, want }) => {
    expect(mentionTrigger(text, caret)).toEqual(want);
  });

  it.each([
    { text: "hi @an", caret: 6, want: "hi @Ann Lee ", wantCaret: 12 },
    { text: "hi @an there", caret: 6, want: "hi @Ann Lee there", wantCaret: 12 },
    { text: "@a, ok", caret: 2, want: "@Ann Lee , ok", wantCaret: 9 },
  ])("inserting into $text", ({ text, caret, want, wantCaret }) => {
    const trigger = mentionTrigger(text, caret)!;
    expect(insertMention(text, caret, trigger, "Ann Lee")).toEqual({ text: want, caret: wantCaret });
  });

  it("offers at most six readers by name or address and sends only mentions still in the text", () => {
    const users = Array.from({ length: 8 }, (_, i) => ({ id: `u${i}`, name: `Agent ${i}`, email: `a${i}@x.test` }));
    expect(mentionCandidates(users, " agent ").map((u) => u.id)).toEqual(["u0", "u1", "u2", "u3", "u4", "u5"]);
    expect(mentionCandidates(users, "A7@X").map((u) => u.id)).toEqual(["u7"]);
    const picked = new Map([
      ["u1", "Agent 1"],
      ["u2", "Agent 2"],
    ]);
    expect(mentionsIn("see @Agent 2 please", picked)).toEqual(["u2"]);
  });
});

describe("history event texts", () => {
  const users = new Map([["u1", { name: "Ann" }]]);
  const groups = new Map([["g1", { name: "Billing" }]]);
  const ev = (type: string, payload: Record<string, unknown> = {}): TicketEvent => ({ id: "e", type, payload, created_at: "2026-01-01T00:00:00Z" });
  it.each([
    [ev("status_changed", { from: "open", to: "resolved" }), "changed the status: Open → Resolved"],
    [ev("status_changed", { from: "open" }), "changed the status: Open → unknown"],
    [ev("status_changed", { from: "weird", to: "closed" }), "changed the status: unknown → Closed"],
    [ev("priority_changed", { from: "low", to: "urgent" }), "changed the priority: Low → Urgent"],
    [ev("assigned", { assignee: "u1" }), "assigned it to Ann"],
    [ev("assigned", { assignee: "zz" }), "assigned it to A colleague"],
    [ev("assigned", { team: "t1" }), "gave it to a team"],
    [ev("assigned"), "removed the assignee"],
    [ev("tags_changed", { tags: ["a", "b"] }), "changed the tags: a, b"],
    [ev("tags_changed", { tags: [] }), "removed all tags"],
    [ev("group_changed", { to: "g1" }), "moved it to the group Billing"],
    [ev("group_changed"), "took it out of its group"],
    [ev("newsletter_changed", { newsletter: true }), "moved it to newsletters"],
    [ev("newsletter_changed", { newsletter: false }), "moved it back to requests"],
    [ev("sla_breached", { clock: "first_response" }), "SLA deadline missed: first response"],
    [ev("sla_escalated", { clock: "odd" }), "ran an SLA escalation step: unknown"],
    [ev("created"), "created the ticket"],
    [ev("message_added"), "added a message"],
    [ev("template_changed"), "set a reply frame"],
    [ev("trashed"), "moved it to the trash"],
    [ev("restored"), "restored it from the trash"],
    [ev("merged_into"), "change “merged_into”"],
  ])("%j", (event, want) => {
    expect(eventText(event, users, groups, t)).toBe(want);
  });

  it("gives each skipped reason its known text, else the plain one", () => {
    const lines = skippedLines(ev("sla_escalated", { skipped: ["no_recipient", "mystery"] }), t, (key) => i18n.exists(key));
    expect(lines).toEqual(["skipped — no recipients", "skipped"]);
  });
});
