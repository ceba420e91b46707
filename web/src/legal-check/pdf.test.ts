// @vitest-environment node
import { getDocument } from "pdfjs-dist/legacy/build/pdf.mjs";
import { beforeAll, describe, expect, it } from "vitest";
import { initTexts } from "@/i18n";
import i18next from "i18next";
import type { Analysis, Report } from "./model";
import { pdfBlocks, wrap, type Texts } from "./pdf-blocks";
import boldData from "./fonts/LiberationSans-Bold.ttf?inline";
import regularData from "./fonts/LiberationSans-Regular.ttf?inline";
import { margin, renderPdf } from "./render-pdf";

/** The bytes of a data: address. */
function bytesOf(address: string): Uint8Array {
  return Uint8Array.from(atob(address.slice(address.indexOf(",") + 1)), (character) => character.charCodeAt(0));
}

const perChar = (text: string) => Array.from(text).length;

describe("wrap", () => {
  it.each([
    ["", 10, [""]],
    ["one two three", 7, ["one two", "three"]],
    ["exactly ten", 11, ["exactly ten"]],
    ["a\n\nb", 10, ["a", "", "b"]],
    ["a\r\nb\tc\u0007d", 10, ["a", "b cd"]],
    ["x".repeat(25), 10, ["x".repeat(10), "x".repeat(10), "x".repeat(5)]],
    ["go " + "y".repeat(12) + " on", 5, ["go", "yyyyy", "yyyyy", "yy on"]],
  ])("%j at %i", (text, width, lines) => {
    expect(wrap(text, width, perChar)).toEqual(lines);
  });

  it("cuts a 300-character word and keeps every line within the width", () => {
    const lines = wrap("a".repeat(300), 40, perChar);
    expect(lines).toHaveLength(8);
    expect(lines.join("")).toBe("a".repeat(300));
    expect(lines.every((line) => line.length <= 40)).toBe(true);
  });

  it("puts at least one character on a line even when none fits", () => {
    expect(wrap("abc", 0.5, perChar)).toEqual(["a", "b", "c"]);
  });
});

const minimal: Analysis = { id: "c1", email: "kunde@example.de", status: "ready", requested_at: "2026-03-01T10:00:00Z", sources: [] };
const minimalReport: Report = { risk: "low", legal_risk: "low", financial_risk: "medium", law: { country: "DE" }, summary: "" };

const full: Analysis = {
  ...minimal,
  customer_name: "Jürgen Größe",
  finished_at: "2026-03-01T10:05:00Z",
  comment: "Called twice",
  sources: [
    { label: "L1", kind: "letter", inbound: true, ticket_number: 42, at: "2026-02-01T09:00:00Z" },
    { label: "N1", kind: "note", ticket_number: 42 },
    { label: "C", kind: "comment" },
  ],
};
const fullReport: Report = {
  ...minimalReport,
  law: { country: "DE", basis: "Art. 6 Rom I", jurisdiction: "Berlin", international: "" },
  customer: { name: "Jürgen", kind: "natural_person", country: "DE", deal: "b2c", basis: "private buyer" },
  summary: "Die Lieferung kam zu spät.",
  issues: [{ title: "Delay", assessment: "company_stronger", reasoning: "R", uncertainty: "U",
    norms: [{ citation: "§ 433 BGB", url: "https://example.org", verified: true, explanation: "E" }], refs: ["L1"] }],
  criminal: [{ party: "customer", offence: "fraud", suspicion: "possible", reasoning: "R2", norms: [], refs: [] }],
  positions: { company: "P1", customer: "" },
  chronology: [{ at: "2026-02-01", party: "customer", event: "ordered", refs: ["L1"] }],
  statements: [{ party: "company", kind: "promise", text: "ships", verdict: "confirmed", quote: { original: "Wir liefern", translation: "We deliver" }, refs: [] }],
  contradictions: [{ description: "D", refs: ["N1"] }],
  deadlines: [{ kind: "delivery", description: "ship", due: "2026-02-10", status: "missed", refs: [] }],
  financial: "100 EUR",
  risks: [{ kind: "legal", level: "high", description: "suit" }],
  next_steps: ["answer"],
  missing_evidence: ["receipt"],
  uncertainty: "some",
  conclusion: "fine",
  reply: { text: "Sehr geehrter Herr Größe,\n\n\nwir bedauern.\n\nMit freundlichen Grüßen" },
};

let t: Texts;
beforeAll(async () => {
  await initTexts("en");
  const fixed = i18next.getFixedT("en");
  t = (key, values) => fixed(key, values);
});

describe("pdfBlocks", () => {
  it("a minimal report keeps title, overview, criminal-law signs, sources and both disclaimers", () => {
    const blocks = pdfBlocks(minimal, minimalReport, t, "en");
    expect(blocks.map((block) => `${block.kind}:${block.text}`)).toEqual([
      "title:Arbiscan",
      "small:Customer: kunde@example.de · 03/01/2026, 11:00 AM",
      `small:${t("legalCheck.disclaimer")}`,
      "heading:Overview",
      "item:Risk: low",
      "item:Legal risk: low",
      "item:Financial risk: moderate",
      "item:Law: Germany",
      "item:Customer: person unclear · deal type unclear",
      "item:Analysed: 0 letters, 0 notes",
      "heading:Criminal-law signs",
      "text:No signs found.",
      "heading:Sources",
      `small:${t("legalCheck.disclaimer")}`,
    ]);
  });

  it("a full report has every section in order", () => {
    const blocks = pdfBlocks(full, fullReport, t, "en");
    const headings = blocks.filter((block) => block.kind === "heading").map((block) => block.text);
    expect(headings).toEqual([
      "Overview", "Civil-law issues", "Criminal-law signs", "Chronology", "Statements of the parties", "Contradictions",
      "Deadlines", "Legal positions", "Financial exposure", "Risks", "Next steps", "Missing evidence", "Legal uncertainty",
      "Final legal assessment", "Draft reply to the customer", "Sources",
    ]);
    const texts = blocks.map((block) => block.text);
    expect(texts[1]).toBe("Customer: Jürgen Größe <kunde@example.de> · 03/01/2026, 11:05 AM");
    expect(texts).toContain("Delay — company’s position stronger [L1]");
    expect(texts).toContain("§ 433 BGB — https://example.org (link checked)");
    expect(texts).toContain("Uncertainty: U");
    expect(texts).toContain("Customer: fraud — possible signs");
    expect(texts).toContain("02/01/2026 · Customer: ordered [L1]");
    expect(texts).toContain("Company · promise: ships [confirmed] «Wir liefern» (We deliver)");
    expect(texts).toContain("delivery: ship — 02/10/2026 (missed)");
    expect(texts).toContain("Company: P1");
    expect(texts).toContain("legal · high: suit");
    expect(texts).toContain("Customer: Jürgen · natural person · Germany · B2C — consumer — private buyer");
    expect(texts).toContain("Analysed: 1 letter, 1 note");
    expect(texts).toContain("Employee’s comment — not confirmed by the correspondence: Called twice");
    expect(texts).toContain("L1 — customer’s letter · #42 · 02/01/2026, 10:00 AM");
    const reply = blocks.slice(headings.length && texts.indexOf("Draft reply to the customer") + 1, texts.indexOf("Sources"));
    expect(reply.map((block) => block.text)).toEqual(["Sehr geehrter Herr Größe,", "wir bedauern.", "Mit freundlichen Grüßen"]);
    expect(blocks.every((block) => block.text.trim() !== "")).toBe(true);
  });

  it("a law country outside the list is not determined", () => {
    const blocks = pdfBlocks(minimal, { ...minimalReport, law: { country: "ZZ" } }, t, "en");
    expect(blocks.map((block) => block.text)).toContain("Law: not determined");
  });
});

describe("renderPdf", () => {
  it("embeds the fonts, keeps Cyrillic and German letters and never writes below the bottom margin", async () => {
    const fonts = async () => ({ regular: bytesOf(regularData), bold: bytesOf(boldData) });
    const blocks = [
      { kind: "title" as const, text: "Arbiscan" },
      ...Array.from({ length: 120 }, (_, index) => ({ kind: "text" as const, text: `Строка ${index}: Größe und Übermaß` })),
      { kind: "item" as const, text: "b".repeat(300) },
    ];
    const file = await renderPdf(blocks, "Arbiscan", fonts);
    expect(file.type).toBe("application/pdf");
    const document = await getDocument({ data: new Uint8Array(await file.arrayBuffer()), useSystemFonts: false }).promise;
    expect(document.numPages).toBeGreaterThan(1);
    const { info } = (await document.getMetadata()) as { info: { Title?: string } };
    expect(info.Title).toBe("Arbiscan");
    let all = "";
    for (let number = 1; number <= document.numPages; number += 1) {
      const page = await document.getPage(number);
      const content = await page.getTextContent();
      for (const item of content.items) {
        if (!("str" in item)) continue;
        all += `${item.str}\n`;
        expect(item.transform[5]).toBeGreaterThanOrEqual(margin);
      }
    }
    expect(all).toContain("Строка 119: Größe und Übermaß");
    expect(all.replace(/\n/g, "")).toContain("b".repeat(300));
  });
});
