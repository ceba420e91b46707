import { describe, expect, it } from "vitest";
import { arbiscanListParams } from "@/app-shell";
import { reportLanguages } from "./legal-check-page";
import {
  assessmentTones,
  failureKey,
  formatCheckDate,
  pdfFileName,
  regionCodes,
  regionList,
  regionName,
  safeNormUrl,
  stateBadge,
  suspicionTones,
  validateLegalCheckSearch,
  verdictTones,
} from "./model";

describe("route search", () => {
  it.each([
    [{ risk: "critical" }, { risk: "critical" }],
    [{ risk: "severe" }, { risk: undefined }],
    [{ country: "de" }, { country: undefined }],
    [{ country: "DE" }, { country: "DE" }],
    [{ country: "DEU" }, { country: undefined }],
    [{ from: "2026-03-29", until: "2026-3-1" }, { from: "2026-03-29", until: undefined }],
    [{ from: "2026-03-29T00:00" }, { from: undefined }],
    [{ q: "  ", check: "c1", email: "a@b.de" }, { q: undefined, check: "c1", email: "a@b.de" }],
    [{ requested_by: 7 }, { requested_by: undefined }],
  ])("%j becomes %j", (input, expected) => {
    const search = validateLegalCheckSearch({ ...input, other: "x" });
    expect(search).toMatchObject(expected);
    expect(Object.keys(search).sort()).toEqual(["check", "country", "email", "from", "q", "requested_by", "risk", "until"]);
  });
});

describe("dates (Europe/Berlin)", () => {
  it.each([
    ["", ""],
    [undefined, ""],
    ["soon", "soon"],
    ["2026-03-29T00:30:00Z", "29.03.2026, 01:30"],
    ["2026-03-29T01:30:00Z", "29.03.2026, 03:30"],
    ["2026-10-25T00:30:00Z", "25.10.2026, 02:30"],
    ["2026-10-25T01:30:00Z", "25.10.2026, 02:30"],
    ["2026-03-29", "29.03.2026"],
    ["2026-12-31", "31.12.2026"],
  ])("%s shows as %s", (input, expected) => {
    expect(formatCheckDate(input, "de")).toBe(expected);
  });

  it.each([
    ["2026-03-28", "2026-03-29", "2026-03-27T23:00:00.000Z", "2026-03-29T22:00:00.000Z"],
    ["2026-10-25", "2026-10-25", "2026-10-24T22:00:00.000Z", "2026-10-25T23:00:00.000Z"],
    ["2026-12-31", "2026-12-31", "2026-12-30T23:00:00.000Z", "2026-12-31T23:00:00.000Z"],
  ])("from %s until %s are local midnights, until the next one", (from, until, fromIso, untilIso) => {
    expect(arbiscanListParams({ from, until })).toEqual({ from: fromIso, until: untilIso });
  });
});

describe("regions", () => {
  it("lists 236 codes, the fixed nine first, the rest by name", () => {
    const list = regionList("de");
    expect(list).toHaveLength(236);
    expect(regionCodes.size).toBe(236);
    expect(list.slice(0, 9).map((entry) => entry.code)).toEqual(["DE", "AT", "CH", "NL", "FR", "IT", "PL", "GB", "US"]);
    const rest = list.slice(9).map((entry) => entry.name);
    expect(rest).toEqual([...rest].sort(new Intl.Collator("de").compare));
    for (const code of ["AQ", "BV", "CC", "CX", "GS", "HM", "IO", "NF", "PN", "SH", "SJ", "TF", "TK", "UM"]) {
      expect(regionCodes.has(code), code).toBe(false);
    }
    expect(regionCodes.has("XK")).toBe(true);
  });

  it.each([
    ["DE", "en", "Germany"],
    ["DE", "ru", "Германия"],
    ["XX", "en", undefined],
    ["de", "en", undefined],
    [undefined, "en", undefined],
  ])("%s in %s is %s", (code, language, name) => {
    expect(regionName(code, language)).toBe(name);
  });
});

describe("badges and failures", () => {
  it("colours assessments, verdicts and suspicions", () => {
    expect(assessmentTones).toEqual({
      company_stronger: "green", customer_stronger: "blue", both_partly: "violet",
      neither_supported: "grey", insufficient_evidence: "amber", legal_review: "rose",
    });
    expect(verdictTones).toEqual({
      confirmed: "green", partly: "violet", contradicted: "rose", unsupported: "amber", disputed: "blue", unverifiable: "grey",
    });
    expect(suspicionTones).toEqual({ possible: "amber", likely: "red" });
  });

  it.each([
    [{ status: "running", risk: "high" }, "legalCheck.status.running", "grey"],
    [{ status: "failed", risk: "high" }, "legalCheck.status.failed", "grey"],
    [{ status: "ready" }, "legalCheck.status.failed", "grey"],
    [{ status: "ready", risk: "low" }, "legalCheck.riskLevel.low", "green"],
    [{ status: "ready", risk: "medium" }, "legalCheck.riskLevel.medium", "amber"],
    [{ status: "ready", risk: "high" }, "legalCheck.riskLevel.high", "red"],
    [{ status: "ready", risk: "critical" }, "legalCheck.riskLevel.critical", "redFilled"],
  ])("history badge of %j", (entry, key, tone) => {
    expect(stateBadge(entry)).toMatchObject({ key, tone });
  });

  it.each([
    [undefined, "legalCheck.failure.ai_unavailable"],
    ["ai_unavailable", "legalCheck.failure.ai_unavailable"],
    ["ai_refused", "legalCheck.failure.ai_refused"],
    ["interrupted", "legalCheck.failure.interrupted"],
    ["strange", "legalCheck.failure.ai_unavailable"],
  ])("failure %s reads %s", (failure, key) => {
    expect(failureKey(failure)).toBe(key);
  });
});

describe("things from the AI", () => {
  it.each([
    ["https://www.gesetze-im-internet.de/bgb/__433.html", "https://www.gesetze-im-internet.de/bgb/__433.html"],
    ["http://example.org/a", "http://example.org/a"],
    ["javascript:alert(1)", undefined],
    ["data:text/html,x", undefined],
    ["//evil.example", undefined],
    [undefined, undefined],
  ])("norm address %s links to %s", (url, expected) => {
    expect(safeNormUrl(url)).toBe(expected);
  });

  it.each([
    ["a@b.de", "2026-03-01T10:00:00Z", "legal-check-a@b.de-2026-03-01.pdf"],
    ['x<>:"/\\|?*\u0001@y.de', "2026-03-01T10:00:00Z", "legal-check-x__________@y.de-2026-03-01.pdf"],
  ])("file name for %s", (email, at, name) => {
    expect(pdfFileName(email, at)).toBe(name);
  });
});

it("offers the agent language first, then the AI languages once each", () => {
  expect(reportLanguages("ru")).toEqual(["ru", "de", "en", "fr", "it", "es", "nl", "pl", "cs", "da", "sv", "tr", "uk"]);
  expect(reportLanguages("en-GB")[0]).toBe("en");
  expect(new Set(reportLanguages("de")).size).toBe(13);
});
