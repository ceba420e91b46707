import {
  codePointCount,
  erasureErrorKey,
  exportErrorKey,
  formatKeptThrough,
  holdsInForce,
  justificationLines,
  keyMaker,
  mayPlaceReason,
  savableTerm,
  validatePrivacySearch,
} from "./model";

describe("privacy address state", () => {
  it.each([
    [{}, undefined],
    [{ subject: "   " }, undefined],
    [{ subject: "  anna@example.com " }, "anna@example.com"],
    [{ subject: 42 }, undefined],
  ])("%j keeps subject %j", (raw, subject) => {
    expect(validatePrivacySearch(raw as Record<string, unknown>)).toEqual({ subject });
  });
});

describe("kept-through date", () => {
  it.each([
    ["2037-01-01T00:00:00Z", "en", "December 31, 2036"],
    ["2037-01-01T00:00:00Z", "de", "31. Dezember 2036"],
    ["2037-01-01T00:00:00.001Z", "en", "January 1, 2037"],
    ["2030-06-15T12:00:00+14:00", "en", "June 14, 2030"],
    ["not a date", "en", null],
    [null, "en", null],
  ])("%j in %s reads %j", (value, language, expected) => {
    expect(formatKeptThrough(value, language)).toBe(expected);
  });
});

describe("retention term", () => {
  const saved = { retention_years: 10, min_years: 6, max_years: 30 };
  it.each([
    ["10", null],
    ["11", 11],
    [" 6 ", 6],
    ["5", null],
    ["31", null],
    ["7.5", null],
    ["7.0", null],
    ["1e1", null],
    ["", null],
    ["-7", null],
  ])("%j may be saved as %j", (text, expected) => {
    expect(savableTerm(text, saved)).toBe(expected);
  });
});

describe("legal hold reasons", () => {
  const emoji = "😀";
  it.each([
    ["a".repeat(500), true],
    ["a".repeat(501), false],
    [emoji.repeat(500), true],
    [emoji.repeat(501), false],
    ["   ", false],
    [`  ${"a".repeat(500)}  `, true],
  ])("a reason of %#: %s", (reason, allowed) => {
    expect(mayPlaceReason(reason)).toBe(allowed);
  });

  it("counts code points, not UTF-16 units", () => {
    expect(codePointCount("😀a👍🏽")).toBe(4);
    expect("😀a👍🏽".length).toBe(7);
  });

  it("lists company holds in force and counts ticket holds", () => {
    const holds = [
      { id: "1", reason: "a", created_at: "2026-01-01T00:00:00Z" },
      { id: "2", reason: "b", created_at: "2026-01-01T00:00:00Z", released_at: "2026-02-01T00:00:00Z" },
      { id: "3", reason: "c", created_at: "2026-01-01T00:00:00Z", ticket_id: "t-1" },
      { id: "4", reason: "d", created_at: "2026-01-01T00:00:00Z", ticket_id: "t-2", released_at: "2026-02-01T00:00:00Z" },
      { id: "5", reason: "e", created_at: "2026-01-01T00:00:00Z", ticket_id: null, released_at: null },
    ];
    const { company, tickets } = holdsInForce(holds);
    expect(company.map((hold) => hold.id)).toEqual(["1", "5"]);
    expect(tickets).toBe(1);
  });
});

describe("error texts", () => {
  it.each([
    ["invalid_request", "erasure.error.invalid_request", "subjectExport.error.invalid_request"],
    ["not_a_subject", "erasure.error.not_a_subject", "subjectExport.error.not_a_subject"],
    ["erasure_pending", "erasure.error.erasure_pending", "subjectExport.error.generic"],
    ["subject_export_pending", "erasure.error.generic", "subjectExport.error.subject_export_pending"],
    ["toString", "erasure.error.generic", "subjectExport.error.generic"],
    [undefined, "erasure.error.generic", "subjectExport.error.generic"],
  ])("%s: %s, %s", (code, erasure, exported) => {
    expect(erasureErrorKey(code)).toBe(erasure);
    expect(exportErrorKey(code)).toBe(exported);
  });
});

describe("justification", () => {
  const t = (key: string, values?: Record<string, unknown>) => (values ? `${key} ${JSON.stringify(values)}` : key);
  it("writes one line per ground with the day before the end and the ticket numbers", () => {
    const lines = justificationLines(
      {
        grounds: ["retention_obligation", "legal_claims", "other_participants"],
        kept_until: "2035-01-01T00:00:00Z",
        held_tickets: [
          { id: "a", number: 12 },
          { id: "b", number: 7 },
        ],
      },
      t as never,
      "en",
    );
    expect(lines).toEqual([
      'erasure.ground.retention_obligation {"date":"December 31, 2034"}',
      'erasure.ground.legal_claims {"tickets":"№12, №7"}',
      "erasure.ground.other_participants",
    ]);
  });

  it("says the date is unavailable when the end is missing", () => {
    const lines = justificationLines({ grounds: ["retention_obligation"], kept_until: null, held_tickets: [] }, t as never, "en");
    expect(lines).toEqual(['erasure.ground.retention_obligation {"date":"erasure.unknownDate"}']);
    expect(justificationLines(null, t as never, "en")).toEqual([]);
  });
});

describe("key maker", () => {
  it("reuses the key for a retry, a new payload or a renewal gets a new one", () => {
    let n = 0;
    const keys = keyMaker(() => `k${++n}`);
    const body = { address: "anna@example.com" };
    expect(keys.keyFor(body)).toBe("k1");
    expect(keys.keyFor({ ...body })).toBe("k1");
    expect(keys.keyFor({ address: "bert@example.com" })).toBe("k2");
    keys.renew();
    expect(keys.keyFor({ address: "bert@example.com" })).toBe("k3");
    expect(keys.keyFor({ address: "bert@example.com" })).toBe("k3");
  });
});
