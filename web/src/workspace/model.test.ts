import { fitsUpload, formDirty, formOf, itemErrorKey, itemListParams, itemPatch, maySave, maxUploadBytes, parseTags, validateWorkspaceSearch, type WorkspaceItem } from "./model";

const note: WorkspaceItem = {
  id: "i-1",
  kind: "note",
  title: "Returns",
  body: "Accept within 30 days",
  assignee_id: "u-1",
  tags: ["policy", "returns"],
  created_by: "u-1",
  updated_at: "2026-03-01T10:00:00Z",
  version: 3,
};
const file: WorkspaceItem = { ...note, id: "i-2", kind: "file", body: "Price list", file: { filename: "p.pdf", size: 10, content_type: "application/pdf", scan: "clean" } };

describe("workspace address state", () => {
  it.each([
    [{}, { kind: undefined, mine: undefined, tag: undefined, item: undefined }],
    [{ kind: "note", mine: true, tag: " vip ", item: "i-1" }, { kind: "note", mine: true, tag: "vip", item: "i-1" }],
    [{ kind: "folder", mine: "yes", tag: "  ", item: "" }, { kind: undefined, mine: undefined, tag: undefined, item: undefined }],
    [{ kind: "file", mine: "true", other: 1 }, { kind: "file", mine: true, tag: undefined, item: undefined }],
  ])("%j becomes %j", (raw, expected) => {
    expect(validateWorkspaceSearch(raw as Record<string, unknown>)).toEqual(expected);
  });

  it("asks for the list with the filters, the own id for “Assigned to me”", () => {
    expect(itemListParams({}, "u-9")).toEqual({ limit: 50 });
    expect(itemListParams({ kind: "file", mine: true, tag: "vip" }, "u-9")).toEqual({ limit: 50, kind: "file", assignee: "u-9", tag: "vip" });
  });
});

describe("tags and the change", () => {
  it.each([
    ["a, b,, a ,  ,c", ["a", "b", "c"]],
    ["", []],
    [" , ,", []],
    ["vip", ["vip"]],
  ])("%j parses to %j", (text, tags) => {
    expect(parseTags(text)).toEqual(tags);
  });

  it.each([
    ["nothing changed", {}, {}],
    ["the title", { title: "Refunds" }, { title: "Refunds" }],
    ["nobody assigned", { assignee: "" }, { assignee_id: null }],
    ["tags reordered text, same list", { tags: "policy,returns, policy" }, {}],
    ["a tag twice and empty pieces", { tags: "policy,, vip, vip" }, { tags: ["policy", "vip"] }],
    ["title and body", { title: "T", body: "B" }, { title: "T", body: "B" }],
  ])("%s sends %j", (_, change, patch) => {
    expect(itemPatch(note, { ...formOf(note), ...change })).toEqual(patch);
  });

  it.each([
    ["unchanged", note, {}, false],
    ["a blank title", note, { title: "  " }, false],
    ["a note without text", note, { body: " " }, false],
    ["a file without description", file, { body: "" }, true],
    ["a changed note", note, { body: "Accept within 14 days" }, true],
  ] as const)("%s: save %j", (_, item, change, expected) => {
    expect(maySave(item, { ...formOf(item), ...change })).toBe(expected);
  });

  it("counts a form as edited when its text differs, even if the change would be empty", () => {
    expect(formDirty(note, formOf(note))).toBe(false);
    expect(formDirty(note, { ...formOf(note), tags: "policy,returns" })).toBe(true);
  });
});

describe("upload limit and errors", () => {
  it.each([
    [maxUploadBytes - 1, true],
    [26_214_400, true],
    [26_214_401, false],
  ])("%d bytes fit: %j", (size, fits) => {
    expect(fitsUpload(size)).toBe(fits);
  });

  it.each([
    ["file_pending", undefined, "items.error.pending"],
    ["file_blocked", undefined, "items.error.blocked"],
    ["file_too_large", undefined, "items.error.tooLarge"],
    ["extension_not_allowed", undefined, "items.error.notAllowed"],
    ["file_unavailable", undefined, "items.error.unavailable"],
    ["version_conflict", 409, "items.error.stale"],
    ["anything", 412, "items.error.stale"],
    ["forbidden", 403, "items.error.forbidden"],
    ["invalid_request", 400, "items.error.invalid"],
    ["not_found", 404, "items.error.gone"],
    ["internal", 500, "items.error.failed"],
    [undefined, undefined, "items.error.failed"],
  ] as const)("%j (%j) shows %s", (code, status, key) => {
    expect(itemErrorKey(code, status)).toBe(key);
  });
});
