import { fillHtml, fillText, placeholderNames } from "./placeholders";
import {
  defaultSignatureKey,
  effectiveSignatureKey,
  matchingChoices,
  openSignature,
  placeSignature,
  protectSignature,
  signatureChoices,
  signatureMarker,
  type SignatureContext,
  type SignaturePiece,
} from "./signatures";
import { applyTemplate, chooseTemplate, fillTemplate, isValidTemplate, type ComposerDraft } from "./templates";
import { insertAtSelection } from "./text-selection";

const variables = { "agent.name": "Ann", "customer.name": "<b>Bob</b> & Co", quote: `"x" 'y'` };

describe("placeholders", () => {
  it.each([
    ["a known name is escaped, markup arrives as text", "<p>Dear {{customer.name}}</p>", "<p>Dear &lt;b&gt;Bob&lt;/b&gt; &amp; Co</p>"],
    ["an unknown name is dropped", "<p>Hi {{nobody}}!</p>", "<p>Hi !</p>"],
    ["quotes are escaped (and read back as text)", "<p>{{quote}}</p>", `<p>"x" 'y'</p>`],
    ["braces inside a name are no placeholder", "<p>{{a{b}}</p>", "<p>{{a{b}}</p>"],
    ["empty braces stay", "<p>{{}}</p>", "<p>{{}}</p>"],
    ["the result is cleaned", `<p onclick="x()">{{agent.name}}</p><script>1</script>`, "<p>Ann</p>"],
  ])("fills HTML: %s", (_case, html, filled) => {
    expect(fillHtml(html, variables)).toBe(filled);
  });

  it("fills text with the plain values and lists names once", () => {
    expect(fillText("Dear {{customer.name}}, {{nobody}}{{agent.name}}", variables)).toBe("Dear <b>Bob</b> & Co, Ann");
    expect(placeholderNames("{{a}} {{b}} {{a}}")).toEqual(["a", "b"]);
  });

  it("does not take a name from the object prototype", () => {
    expect(fillText("{{constructor}}{{toString}}", {})).toBe("");
  });
});

describe("templates", () => {
  it.each([
    ["the slot once", "<p>Hi</p><p>{{reply.body}}</p><p>Bye</p>", true],
    ["the slot alone", "<p>{{reply.body}}</p>", true],
    ["the slot twice", "<p>{{reply.body}}</p><p>{{reply.body}}</p>", false],
    ["the marker outside a paragraph", "<div>{{reply.body}}</div>", false],
    ["the marker inside a longer paragraph", "<p>Hi {{reply.body}}</p>", false],
    ["the slot and a loose marker", "<p>{{reply.body}}</p>{{reply.body}}", false],
    ["no marker", "<p>Hi</p>", false],
  ])("validity: %s", (_case, html, valid) => {
    expect(isValidTemplate(html)).toBe(valid);
  });

  it.each([
    ["header and footer around the slot", "<p>Hi {{agent.name}}</p><p>{{reply.body}}</p><p>Bye</p>", { header: "<p>Hi Ann</p>", footer: "<p>Bye</p>" }],
    ["a variable holding markup stays text", "<p>{{customer.name}}</p><p>{{reply.body}}</p>", { header: "<p>&lt;b&gt;Bob&lt;/b&gt; &amp; Co</p>", footer: "" }],
    ["an unknown variable is dropped", "<p>{{nobody}}x</p><p>{{reply.body}}</p>", { header: "<p>x</p>", footer: "" }],
    ["the slot twice does not fill", "<p>{{reply.body}}</p><p>{{reply.body}}</p>", null],
    ["a slot only outside a paragraph does not fill", "<div>{{reply.body}}</div>", null],
    ["a variable holding the slot makes a second one", "<p>{{reply.body}}</p><p>{{sneaky}}</p>", null],
  ])("filling: %s", (_case, html, filled) => {
    const result = fillTemplate(html, { ...variables, sneaky: "{{reply.body}}" });
    expect(result).toEqual(filled);
  });

  const templates = [
    { id: "t1", name: "Friendly", body_html: "<p>Hello</p><p>{{reply.body}}</p><p>Bye</p>" },
    { id: "t2", name: "Broken", body_html: "<p>{{reply.body}}</p><p>{{reply.body}}</p>" },
  ];
  const plain: ComposerDraft = { text: "a < b\nsecond" };
  const framed: ComposerDraft = { text: "Body", frame: { templateId: "t1", header: "<p>Hello</p>", body: "<p>Body</p>", footer: "<p>Bye</p>" } };

  it.each<[string, ComposerDraft, string | null, ComposerDraft]>([
    ["a plain draft framed", plain, "t1", { text: "a < b\n\nsecond", frame: { templateId: "t1", header: "<p>Hello</p>", body: "<p>a &lt; b</p><p>second</p>", footer: "<p>Bye</p>" } }],
    ["a framed draft keeps its body", { ...framed, frame: { ...framed.frame!, templateId: "", header: "", footer: "" } }, "t1", framed],
    ["no template gives plain text", framed, null, { text: "Body" }],
    ["an unknown template gives plain text", framed, "nope", { text: "Body" }],
    ["a template that does not fill gives plain text", framed, "t2", { text: "Body" }],
  ])("applying: %s", (_case, draft, id, result) => {
    expect(applyTemplate(draft, templates, id, variables)).toEqual(result);
  });

  it("choosing no template keeps the body and empties the frame", () => {
    expect(chooseTemplate(framed, templates, "", variables)).toEqual({ text: "Body", frame: { templateId: "", header: "", body: "<p>Body</p>", footer: "" } });
    expect(chooseTemplate(plain, templates, "", variables)).toBe(plain);
  });
});

const team: SignaturePiece = { level: "team", name: "Team", body_html: "<p>-- {{agent.name}}</p>", body_text: "-- {{agent.name}}" };
const own: SignaturePiece = { id: "s1", level: "user", name: "Short", body_html: "<p>Ann</p>", body_text: "Ann", preview_html: "<p>Ann (preview)</p>" };
const other: SignaturePiece = { id: "s2", level: "mailbox", name: "Shop Long", body_html: "<p>Shop</p>", body_text: "Shop" };

describe("signature choices", () => {
  it.each<[string, SignatureContext, string[], string]>([
    ["a level default first, then the list", { signature: team, signatures: [own, other] }, ["level:team", "s1", "s2"], "level:team"],
    ["a listed default", { signature: own, signatures: [own, other] }, ["s1", "s2"], "s1"],
    ["no default", { signature: null, signatures: [other] }, ["s2"], ""],
    ["nothing at all", {}, [], ""],
  ])("%s", (_case, context, keys, defaultKey) => {
    expect(signatureChoices(context).map((choice) => choice.key)).toEqual(keys);
    expect(defaultSignatureKey(context)).toBe(defaultKey);
  });

  it("places a signature filled, its preview from preview_html or else the body", () => {
    const [level, first] = signatureChoices({ signature: team, signatures: [own] });
    expect(placeSignature(level!, "Team signature", variables)).toEqual({
      key: "level:team",
      label: "Team signature",
      html: "<p>-- Ann</p>",
      text: "-- Ann",
      preview: "<p>-- Ann</p>",
    });
    expect(placeSignature(first!, "Short", variables).preview).toBe("<p>Ann (preview)</p>");
  });

  it("searches labels ignoring case", () => {
    const choices = [{ label: "Short" }, { label: "Shop Long" }];
    expect(matchingChoices(choices, " LONG ")).toEqual([{ label: "Shop Long" }]);
    expect(matchingChoices(choices, "")).toEqual(choices);
    expect(matchingChoices(choices, "zz")).toEqual([]);
  });

  const choices = signatureChoices({ signature: own, signatures: [own, other] });
  it.each<[string, { place: string; key: string } | null, boolean, string]>([
    ["a choice for this place", { place: "ticket:1", key: "s2" }, false, "s2"],
    ["a choice for another place is ignored", { place: "ticket:2", key: "s2" }, false, "s1"],
    ["an empty choice removes the signature", { place: "ticket:1", key: "" }, false, ""],
    ["an empty choice falls back when required", { place: "ticket:1", key: "" }, true, "s1"],
    ["a choice that no longer exists falls back", { place: "ticket:1", key: "gone" }, false, "s1"],
    ["no choice", null, false, "s1"],
  ])("forward and new mail: %s", (_case, chosen, required, key) => {
    expect(effectiveSignatureKey(chosen, "ticket:1", "s1", choices, required)).toBe(key);
  });

  it.each([
    [true, true, "placed"],
    [true, false, "removed"],
    [false, false, undefined],
  ])("marker with choices %s and a signature %s", (hasChoices, placed, marker) => {
    expect(signatureMarker(hasChoices, placed)).toBe(marker);
  });
});

describe("opening and protecting a signature", () => {
  const placed = { key: "s1", label: "Short", html: "<p>-- <br>Ann</p>", text: "-- \nAnn", preview: "" };

  it.each<[string, ComposerDraft]>([
    ["plain", { text: "Thanks for waiting." }],
    ["framed", { text: "Thanks", frame: { templateId: "t1", header: "<p>Hi</p>", body: "<p>Thanks</p>", footer: "<p>Bye</p>" } }],
  ])("an unchanged %s draft comes back as it was", (_case, draft) => {
    const opened = openSignature(draft, placed);
    expect(opened).not.toEqual(draft);
    expect(protectSignature(opened, placed)).toEqual(draft);
  });

  it("appends after a blank line to a plain draft and removes only the last copy", () => {
    const opened = openSignature({ text: "Hello -- \nAnn  \n\n" }, placed);
    expect(opened.text).toBe("Hello -- \nAnn\n\n-- \nAnn");
    expect(protectSignature(opened, placed).text).toBe("Hello -- \nAnn");
  });

  it("keeps edited text in place: an edited signature is not found", () => {
    const edited = { text: "Thanks\n\n-- \nA. Smith, Shop" };
    expect(protectSignature(edited, placed)).toBe(edited);
    const framed: ComposerDraft = { text: "", frame: { templateId: "", header: "", body: "<p>Thanks</p><p>-- <br>Ann, Shop</p>", footer: "" } };
    expect(protectSignature(framed, placed)).toBe(framed);
  });

  it("appends the HTML after a framed body, header and footer untouched", () => {
    const draft: ComposerDraft = { text: "Thanks", frame: { templateId: "t1", header: "<p>Hi</p>", body: "<p>Thanks</p>", footer: "<p>Bye</p>" } };
    const opened = openSignature(draft, placed);
    expect(opened.frame).toEqual({ templateId: "t1", header: "<p>Hi</p>", body: "<p>Thanks</p><p>-- <br>Ann</p>", footer: "<p>Bye</p>" });
    expect(opened.text).toBe("Thanks\n\n-- \nAnn");
  });
});

describe("inserting into a text selection", () => {
  it.each([
    ["at the caret", "ab", 1, 1, "X", "aXb", 2],
    ["in place of a selection", "abcd", 1, 3, "X", "aXd", 2],
    ["a reversed selection", "abcd", 3, 1, "X", "aXd", 2],
    ["beyond the end", "ab", 9, 12, "X", "abX", 3],
    ["before the start", "ab", -4, 0, "X", "Xab", 1],
    ["the whole value", "abc", 0, 3, "<p>{{reply.body}}</p>", "<p>{{reply.body}}</p>", 21],
  ])("%s", (_case, value, start, end, piece, result, caret) => {
    expect(insertAtSelection(value, start, end, piece)).toEqual({ value: result, caret });
  });
});
