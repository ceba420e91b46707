import { ApiError } from "@/public";
import { blockBody, blockQuery, blockSavable, isTextBlockKey, textBlockErrorKey } from "./model";

describe("text block form", () => {
  it.each([
    ["a name and text", { name: "Hi", category: "", html: "<p>Hello</p>" }, true],
    ["a name of blanks", { name: "  ", category: "", html: "<p>Hello</p>" }, false],
    ["a text of blanks", { name: "Hi", category: "", html: "<p>  </p><p><br></p>" }, false],
    ["an image without alt text only", { name: "Hi", category: "", html: '<img src="https://x.example/a.png">' }, false],
    ["a text that only a script would fill", { name: "Hi", category: "", html: "<script>alert(1)</script>" }, false],
  ])("savable: %s", (_case, form, savable) => {
    expect(blockSavable(form)).toBe(savable);
  });

  it("builds the body: trimmed name, category or null, cleaned HTML and its text; shared only for a new block", () => {
    expect(blockBody({ name: " Thanks ", category: "  ", html: '<p onclick="x">Thanks, <b>{{customer.name}}</b></p>' }, true)).toEqual({
      name: "Thanks",
      category: null,
      body_html: "<p>Thanks, <b>{{customer.name}}</b></p>",
      body_text: "Thanks, {{customer.name}}",
      shared: true,
    });
    expect(blockBody({ name: "A", category: " Returns ", html: "<p>x</p>" })).toEqual({ name: "A", category: "Returns", body_html: "<p>x</p>", body_text: "x" });
  });

  it.each([
    ["", "", undefined],
    ["  refund ", "", { q: "refund" }],
    ["", "Returns", { category: "Returns" }],
    [" a ", "B", { q: "a", category: "B" }],
    ["x".repeat(120), "", { q: "x".repeat(100) }],
  ])("the list's query for %j in %j", (search, category, query) => {
    expect(blockQuery(search, category)).toEqual(query);
  });

  it.each([
    [["/text-blocks"], true],
    [["/text-blocks", { q: "a" }], true],
    [["/text-blocks/categories"], true],
    [["/text-blocks-archive"], false],
    [["/tickets/1/reply-templates"], false],
  ])("key %o belongs to the text blocks: %s", (key, belongs) => {
    expect(isTextBlockKey(key)).toBe(belongs);
  });

  it.each([
    [409, "textBlocks.error.name"],
    [422, "textBlocks.error.limit"],
    [412, "textBlocks.error.stale"],
    [400, "textBlocks.error.invalid"],
    [500, "textBlocks.error.failed"],
  ])("status %s gives %s", (status, key) => {
    expect(textBlockErrorKey(new ApiError(status, "x", ""))).toBe(key);
    expect(textBlockErrorKey(new TypeError("offline"))).toBe("textBlocks.error.failed");
  });
});
