import { QueryClient } from "@tanstack/react-query";
import { ApiError } from "@/public";
import {
  adoptNormalised,
  assignmentBody,
  currentDefault,
  isReplyTemplateKey,
  refreshReplyTemplates,
  slotInsertable,
  templateBody,
  templateErrorKey,
  templateInput,
  templateSavable,
  type TemplateDefault,
  type TemplateView,
} from "./model";

describe("templateErrorKey", () => {
  it.each([
    [new ApiError(412, "version_conflict", ""), "templates.error.stale"],
    [new ApiError(409, "template_in_use", ""), "templates.error.inUse"],
    [new ApiError(409, "name_taken", ""), "templates.error.name"],
    [new ApiError(409, "", ""), "templates.error.name"],
    [new ApiError(400, "invalid_request", ""), "templates.error.invalid"],
    [new ApiError(422, "template_in_use", ""), "templates.error.failed"],
    [new ApiError(500, "internal", ""), "templates.error.failed"],
    [new TypeError("Failed to fetch"), "templates.error.failed"],
    [{ status: 412 }, "templates.error.failed"],
  ])("%o gives %s", (error, key) => {
    expect(templateErrorKey(error)).toBe(key);
  });
});

describe("savable and changed", () => {
  const slot = "<p>{{reply.body}}</p>";
  const baseline = { name: "Friendly", html: `<p>Hi</p>${slot}` };
  it.each<[string, { name: string; html: string }, boolean, boolean, boolean]>([
    ["an unchanged existing template", baseline, true, false, false],
    ["a renamed existing template", { ...baseline, name: "Kind" }, true, false, true],
    ["an edited existing template", { ...baseline, html: `<p>Hello</p>${slot}` }, true, false, true],
    ["a name of blanks", { ...baseline, name: "   " }, true, false, false],
    ["a name of 101 code points", { ...baseline, name: "😀".repeat(101) }, true, false, false],
    ["a name of 100 code points (200 UTF-16 units)", { ...baseline, name: "😀".repeat(100) }, true, false, true],
    ["the slot twice", { ...baseline, html: slot + slot }, true, false, false],
    ["the marker outside a paragraph", { ...baseline, html: "<div>{{reply.body}}</div>" }, true, false, false],
    ["a slot only after cleaning drops a bad attribute", { ...baseline, html: '<p onclick="x">{{reply.body}}</p>' }, true, false, true],
    ["while a request runs", { ...baseline, name: "Kind" }, true, true, false],
    ["an unchanged new template with a name", { name: "New", html: slot }, false, false, true],
    ["a new template without a name", { name: "", html: slot }, false, false, false],
  ])("%s", (_case, input, existing, busy, savable) => {
    const base = existing ? baseline : { name: "", html: slot };
    expect(templateSavable(input, base, { existing, busy })).toBe(savable);
  });

  it("opening a template never counts as an edit: the editor's serialisation becomes the baseline", () => {
    const opened = templateInput({ id: "t", version: 3, name: "A", body_html: "<p>Hi<b>x</b></p>\n<p>{{reply.body}}</p>", body_text: "" });
    const fed = opened.html;
    const normalised = "<p>Hi<strong>x</strong></p><p>{{reply.body}}</p>";
    const adopted = adoptNormalised({ input: opened, baseline: opened }, fed, normalised);
    expect(adopted.baseline.html).toBe(normalised);
    expect(adopted.input.html).toBe(normalised);
    expect(templateSavable(adopted.input, adopted.baseline, { existing: true, busy: false })).toBe(false);
    // Typing and taking it back again ends where the editor started: unchanged.
    const typed = { ...adopted.input, html: normalised.replace("Hi", "Hix") };
    expect(templateSavable(typed, adopted.baseline, { existing: true, busy: false })).toBe(true);
    expect(templateSavable({ ...typed, html: normalised }, adopted.baseline, { existing: true, busy: false })).toBe(false);
  });

  it("keeps the input when it was edited before the editor reported, and a later report changes nothing", () => {
    const start = { input: { name: "A", html: "<p>edited</p>" }, baseline: { name: "A", html: "<p>fed</p>" } };
    expect(adoptNormalised(start, "<p>fed</p>", "<p>fed!</p>")).toEqual({ input: start.input, baseline: { name: "A", html: "<p>fed!</p>" } });
    const settled = { input: { name: "A", html: "<p>x</p>" }, baseline: { name: "A", html: "<p>normal</p>" } };
    expect(adoptNormalised(settled, "<p>fed</p>", "<p>other</p>")).toBe(settled);
  });

  it("builds the body from the trimmed name and the cleaned HTML", () => {
    expect(templateBody({ name: "  Kind ", html: '<p style="position:fixed">Hi</p><script>x</script><p>{{reply.body}}</p>' })).toEqual({
      name: "Kind",
      body_html: "<p>Hi</p><p>{{reply.body}}</p>",
      body_text: "Hi\n\n{{reply.body}}",
    });
  });
});

describe("the answer slot button", () => {
  it.each<[string, TemplateView, boolean]>([
    ["<p>Hi</p>", "visual", true],
    ["<p>Hi</p>", "html", true],
    ["<p>Hi</p>", "text", false],
    ["<p>Hi</p>", "preview", false],
    ["<p>{{reply.body}}</p>", "visual", false],
    ["<div>x {{reply.body}}</div>", "html", false],
  ])("%s in %s: %s", (html, view, offered) => {
    expect(slotInsertable(html, view)).toBe(offered);
  });
});

describe("defaults", () => {
  const defaults: TemplateDefault[] = [
    { scope: "global", target_id: null, template_id: "t1", version: 4 },
    { scope: "mailbox", target_id: "m1", template_id: "t2", version: 2 },
    { scope: "group", target_id: "m1", template_id: "t3", version: 7 },
  ];
  it.each<[TemplateDefault["scope"], string | null, string | undefined]>([
    ["global", null, "t1"],
    ["mailbox", "m1", "t2"],
    ["group", "m1", "t3"],
    ["mailbox", "m2", undefined],
    ["group", "g9", undefined],
  ])("the current default of %s %s", (scope, target, template) => {
    expect(currentDefault(defaults, scope, target)?.template_id).toBe(template);
  });

  it("names the current default's version, or 0 without one", () => {
    expect(assignmentBody(defaults, "mailbox", "m1", null)).toEqual({ scope: "mailbox", target_id: "m1", template_id: null, expected_version: 2 });
    expect(assignmentBody(defaults, "group", "g9", "t1")).toEqual({ scope: "group", target_id: "g9", template_id: "t1", expected_version: 0 });
    expect(assignmentBody(defaults, "global", null, "t2")).toEqual({ scope: "global", target_id: null, template_id: "t2", expected_version: 4 });
  });
});

describe("cache keys", () => {
  it.each([
    [["/reply-templates"], true],
    [["/reply-template-defaults"], true],
    [["/tickets/7/reply-templates"], true],
    [["/tickets/7/drafts"], false],
    [["/signatures", "reply-template"], false],
    [[42], false],
  ])("%o: %s", (key, refreshed) => {
    expect(isReplyTemplateKey(key)).toBe(refreshed);
  });

  it("invalidates exactly those queries", async () => {
    const client = new QueryClient();
    for (const key of [["/reply-templates"], ["/tickets/t1/reply-templates"], ["/tickets/t1/drafts"]]) client.setQueryData(key, {});
    await refreshReplyTemplates(client);
    const stale = client.getQueryCache().getAll().filter((query) => query.isStale()).map((query) => query.queryKey[0]);
    expect(stale).toEqual(["/reply-templates", "/tickets/t1/reply-templates"]);
  });
});
