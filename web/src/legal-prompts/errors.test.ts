import { describe, expect, it } from "vitest";
import { ApiError } from "@/public";
import { promptErrorKey, promptLength, promptSavable } from "./errors";

describe("instruction rules", () => {
  it.each([
    [new ApiError(409, "name_taken", ""), "legalCheck.prompts.nameTaken"],
    [new ApiError(412, "version_conflict", ""), "legalCheck.prompts.stale"],
    [new ApiError(422, "too_many_legal_check_prompts", ""), "legalCheck.prompts.tooMany"],
    [new ApiError(500, "internal", ""), "legalCheck.prompts.failed"],
    [new TypeError("offline"), "legalCheck.prompts.failed"],
  ])("%o shows %s", (error, key) => {
    expect(promptErrorKey(error)).toBe(key);
  });

  it.each([
    { what: "a name and a text", name: "Name", body: "text", savable: true },
    { what: "a text of only spaces", name: "Name", body: "   \n ", savable: false },
    { what: "a name of only spaces", name: "  ", body: "text", savable: false },
    { what: "a text with leading spaces", name: "Name", body: "  leading spaces", savable: true },
    { what: "100,000 emoji", name: "Name", body: "😀".repeat(100_000), savable: true },
    { what: "100,001 emoji", name: "Name", body: "😀".repeat(100_001), savable: false },
  ])("$what: savable $savable", ({ name, body, savable }) => {
    expect(promptSavable(name, body)).toBe(savable);
  });

  it("counts characters as code points", () => {
    expect(promptLength("a😀b")).toBe(3);
  });
});
