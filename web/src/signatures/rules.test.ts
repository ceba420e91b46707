import type { FlatGroup } from "@/inbox/data/groups";
import { ApiError } from "@/public";
import {
  draftSavable,
  duplicateBody,
  groupRows,
  idleView,
  limitCodePoints,
  setGroupDefault,
  signatureBody,
  signatureErrorKey,
  singlePrecondition,
  singleSignatureErrorKey,
  startDraft,
  toggleGroup,
  variablesList,
  type CompanySignature,
  type SignatureDraft,
} from "./rules";

const api = (status: number, code = "x") => new ApiError(status, code, "");

const fallback: CompanySignature = {
  id: "s1",
  version: 4,
  name: "Support",
  body_html: "<p>Regards</p>",
  body_text: "Regards",
  ungrouped: true,
  fallback: true,
  groups: [
    { group_id: "g1", default: true },
    { group_id: "g2", default: false },
  ],
  updated_at: "2026-12-01T10:00:00Z",
};

describe("signatureErrorKey", () => {
  it.each([
    [api(400), "signatures.error.invalid"],
    [api(409, "name_taken"), "signatures.error.nameTaken"],
    [api(412, "version_conflict"), "signatures.error.stale"],
    [api(422, "limit_reached"), "signatures.error.tooMany"],
    [api(500), "signatures.error.failed"],
    [api(404), "signatures.error.failed"],
    [new TypeError("network"), "signatures.error.failed"],
    [undefined, "signatures.error.failed"],
  ])("%o → %s", (error, key) => {
    expect(signatureErrorKey(error)).toBe(key);
  });
});

describe("singleSignatureErrorKey", () => {
  it.each([
    [api(412), "signature.error.stale"],
    [api(400), "signature.error.invalid"],
    [api(409), "signature.error.failed"],
    [new Error("offline"), "signature.error.failed"],
  ])("%o → %s", (error, key) => {
    expect(singleSignatureErrorKey(error)).toBe(key);
  });
});

describe("duplicateBody", () => {
  it.each([
    ["a fallback that is the default in a group", fallback],
    ["a plain group signature", { ...fallback, fallback: false, ungrouped: false, groups: [{ group_id: "g3", default: false }] }],
    ["a signature without groups", { ...fallback, groups: [] }],
  ])("copies %s without the fallback and without defaults", (_case, original) => {
    const copy = duplicateBody(original, "Support (copy)");
    expect(copy).toEqual({
      name: "Support (copy)",
      body_html: original.body_html,
      body_text: original.body_text,
      ungrouped: original.ungrouped,
      fallback: false,
      groups: original.groups.map((g) => ({ group_id: g.group_id, default: false })),
    });
    expect(Object.keys(copy)).toEqual(["name", "body_html", "body_text", "ungrouped", "fallback", "groups"]);
  });
});

describe("signatureBody and draftSavable", () => {
  const draft = (over: Partial<SignatureDraft>): SignatureDraft => ({
    name: " Sales ",
    html: "<p>Hi</p>",
    ungrouped: false,
    fallback: false,
    groups: new Map(),
    ...over,
  });

  it.each([
    ["plain text", "<p>Best, {{agent.name}}</p>", "<p>Best, {{agent.name}}</p>", "Best, {{agent.name}}", true],
    ["a script is cleaned away", '<p>Hi<script>alert(1)</script></p>', "<p>Hi</p>", "Hi", true],
    ["only an image", '<p><img src="https://cdn.example/logo.png"></p>', '<p><img src="https://cdn.example/logo.png"></p>', "", false],
    ["only spaces", "<p>&nbsp; </p>", "<p>&nbsp; </p>", "", false],
    ["an image with alt text", '<p><img src="https://cdn.example/logo.png" alt="Northwind"></p>', '<p><img src="https://cdn.example/logo.png" alt="Northwind"></p>', "Northwind", true],
  ])("%s", (_case, html, cleaned, text, savable) => {
    const body = signatureBody(draft({ html }));
    expect([body.body_html, body.body_text]).toEqual([cleaned, text]);
    expect(draftSavable(draft({ html }))).toBe(savable);
  });

  it("trims the name, keeps the groups in the order they were ticked and refuses a blank name", () => {
    const groups = new Map([
      ["g2", true],
      ["g1", false],
    ]);
    expect(signatureBody(draft({ groups }))).toEqual({
      name: "Sales",
      body_html: "<p>Hi</p>",
      body_text: "Hi",
      ungrouped: false,
      fallback: false,
      groups: [
        { group_id: "g2", default: true },
        { group_id: "g1", default: false },
      ],
    });
    expect(draftSavable(draft({ name: "   " }))).toBe(false);
  });
});

describe("startDraft and idleView", () => {
  it.each([
    [false, true, "first"],
    [true, false, "pick"],
  ] as const)("a company with signatures: %s → new starts ungrouped and fallback: %s, idle view %s", (has, first, idle) => {
    expect(startDraft(null, has)).toMatchObject({ name: "", ungrouped: first, fallback: first });
    expect(idleView({ kind: "none" }, has)).toBe(idle);
    expect(idleView({ kind: "new" }, has)).toBeNull();
  });

  it("opens a signature with its own values", () => {
    const opened = startDraft(fallback, true);
    expect(opened).toMatchObject({ name: "Support", html: "<p>Regards</p>", ungrouped: true, fallback: true });
    expect([...opened.groups]).toEqual([
      ["g1", true],
      ["g2", false],
    ]);
  });
});

describe("singlePrecondition", () => {
  it.each([
    [null, { "If-None-Match": "*" }],
    [{ version: 1, body_html: "", body_text: "x" }, { "If-Match": '"1"' }],
    [{ version: 17, body_html: "", body_text: "x" }, { "If-Match": '"17"' }],
  ])("%o → %o", (existing, headers) => {
    expect(singlePrecondition(existing)).toEqual(headers);
  });
});

describe("groupRows", () => {
  const group = (id: string, name: string, depth: number): FlatGroup => ({
    group: { id, name, parent_id: null, position: 0, color: null },
    depth,
  });
  const flat = [group("s", "Support", 0), group("r", "Returns", 1), group("w", "Warranty Returns", 2), group("x", "Sales", 0)];

  it.each([
    ["", ["s:0", "r:16", "w:32", "x:0"]],
    ["  ", ["s:0", "r:16", "w:32", "x:0"]],
    ["RETURNS", ["r:0", "w:0"]],
    ["ales", ["x:0"]],
    ["billing", []],
  ])("search %j → %j", (search, rows) => {
    expect(groupRows(flat, search).map((row) => `${row.id}:${row.indent}`)).toEqual(rows);
  });
});

describe("toggleGroup and setGroupDefault", () => {
  it("adds a ticked group as not the default, drops an unticked one with its default, and marks only chosen groups", () => {
    let groups: Map<string, boolean> = new Map([["g1", true]]);
    groups = toggleGroup(groups, "g2", true);
    expect([...groups]).toEqual([
      ["g1", true],
      ["g2", false],
    ]);
    expect([...toggleGroup(groups, "g1", true)]).toEqual([...groups]);
    groups = toggleGroup(groups, "g1", false);
    expect([...groups]).toEqual([["g2", false]]);
    expect([...toggleGroup(groups, "g1", true)]).toEqual([
      ["g2", false],
      ["g1", false],
    ]);
    expect([...setGroupDefault(groups, "g2", true)]).toEqual([["g2", true]]);
    expect([...setGroupDefault(groups, "g9", true)]).toEqual([["g2", false]]);
  });
});

describe("small helpers", () => {
  it("lists the variables and cuts by code points", () => {
    expect(variablesList()).toBe("{{agent.name}}, {{agent.email}}, {{mailbox.address}}, {{group.name}}, {{ticket.number}}");
    expect(limitCodePoints("😀".repeat(101), 100)).toBe("😀".repeat(100));
    expect(limitCodePoints("abc", 100)).toBe("abc");
  });
});
