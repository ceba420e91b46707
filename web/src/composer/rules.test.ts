import { ApiError } from "@/public";
import {
  beginReply,
  draftFingerprint,
  draftInFormat,
  draftPayload,
  envelopeFingerprint,
  isHeldBack,
  isTouched,
  messageWeight,
  outgoing,
  replyBody,
  resolveFormat,
  sendErrorKey,
  shownFormat,
  signatureMarker,
  splitAddresses,
  uploadErrorKey,
  type TemplateFill,
} from "./rules";
import { SESSION_PREFIX, decodeSessionCopy, encodeSessionCopy } from "./session-copy";
import type { Draft, Envelope, FileEntry, PlacedSignature, ReplyContext } from "./types";

const plain = (text: string): Draft => ({ text });
const framed = (body: string, header = "", footer = "", templateId = ""): Draft => ({ text: "", frame: { templateId, header, body, footer } });
const sig: PlacedSignature = { key: "level:user", label: "My signature", html: "<p>Anna, support</p>", text: "Anna, support", preview: "" };
const envelope: Envelope = { mode: "reply", to: ["c@example.com"], cc: [], bcc: [], files: [] };
const file = (size: number, extra: Partial<FileEntry> = {}): FileEntry => ({ upload_id: "u1", filename: "a.pdf", content_type: "application/pdf", size, scan: "clean", as_link: false, ...extra });

describe("session copy", () => {
  const frame = { templateId: "t1", header: "<p>Hello</p>", body: "<p>Answer <b>here</b></p>", footer: "<p>Bye</p>" };
  it.each<[string, string | null, Draft]>([
    ["no value", null, { text: "" }],
    ["a plain text", "Just text", { text: "Just text" }],
    ["a frame", SESSION_PREFIX + JSON.stringify(frame), { text: "Answer here", frame }],
    ["a frame whose footer is a number", SESSION_PREFIX + JSON.stringify({ ...frame, footer: 5 }), { text: "" }],
    ["a frame missing a member", SESSION_PREFIX + JSON.stringify({ templateId: "", header: "", body: "" }), { text: "" }],
    ["broken JSON after the prefix", `${SESSION_PREFIX}{"templateId":`, { text: "" }],
    ["a list after the prefix", `${SESSION_PREFIX}[]`, { text: "" }],
    ["a frame with a script", SESSION_PREFIX + JSON.stringify({ ...frame, body: '<p onclick="x()">Hi</p><script>x()</script>' }), { text: "Hi", frame: { ...frame, body: "<p>Hi</p>" } }],
  ])("reads %s", (_name, value, draft) => {
    expect(decodeSessionCopy(value)).toEqual(draft);
  });

  it.each<[string, Draft, string | null]>([
    ["an empty plain draft removes the key", plain(""), null],
    ["a plain draft is its text", plain("Hi"), "Hi"],
    ["a frame keeps its members in order", framed("<p>B</p>", "<p>H</p>", "<p>F</p>", "t"), `${SESSION_PREFIX}{"templateId":"t","header":"<p>H</p>","body":"<p>B</p>","footer":"<p>F</p>"}`],
  ])("writes %s", (_name, draft, value) => {
    expect(encodeSessionCopy(draft)).toBe(value);
    if (value !== null) expect(decodeSessionCopy(value).frame).toEqual(draft.frame);
  });
});

describe("fingerprints and touched", () => {
  it.each<[string, Draft, string | null, boolean, boolean]>([
    ["a fresh draft as begun", plain(""), draftFingerprint(plain("")), false, false],
    ["typed text", plain("Hi"), draftFingerprint(plain("")), false, true],
    ["only blanks typed", plain("   "), draftFingerprint(plain("")), false, false],
    ["a restored draft with text has no baseline", plain("Restored"), null, false, true],
    ["a fresh template frame", { ...framed("<p></p>", "<p>H</p>"), text: "" }, draftFingerprint(framed("<p></p>", "<p>H</p>")), false, false],
    ["an unchanged text with a changed envelope", plain(""), draftFingerprint(plain("")), true, true],
  ])("%s", (_name, draft, baseline, envelopeChanged, touched) => {
    expect(isTouched(draft, baseline, envelopeChanged)).toBe(touched);
  });

  it("sees a change of file, subject or address in the envelope fingerprint", () => {
    const base = envelopeFingerprint(envelope);
    expect(envelopeFingerprint({ ...envelope })).toBe(base);
    expect(envelopeFingerprint({ ...envelope, subject: "Re: x" })).not.toBe(base);
    expect(envelopeFingerprint({ ...envelope, files: [file(1)] })).not.toBe(base);
    expect(envelopeFingerprint({ ...envelope, files: [file(1, { as_link: true })] })).not.toBe(envelopeFingerprint({ ...envelope, files: [file(1)] }));
    expect(envelopeFingerprint({ ...envelope, bcc: ["b@example.com"] })).not.toBe(base);
  });
});

describe("weight and hold-back", () => {
  const text = "Hi"; // two bytes
  it.each<[string, FileEntry[], number | null, boolean]>([
    ["exactly at the limit", [file(98)], 100, false],
    ["one byte over", [file(99)], 100, true],
    ["one byte over, the big file as a link", [file(99, { as_link: true })], 100, false],
    ["no limit known", [file(10_000)], null, false],
    ["an infected file", [file(1, { scan: "infected" })], null, true],
    ["an unscannable file", [file(1, { scan: "unscannable" })], 1000, true],
  ])("%s", (_name, files, limit, held) => {
    expect(isHeldBack(messageWeight({ text }, files), files, limit)).toBe(held);
  });

  it("counts UTF-8 bytes of text and HTML", () => {
    expect(messageWeight({ text: "Привет", html: "<p>ß</p>" }, [])).toBe(12 + 9);
  });
});

describe("addresses", () => {
  it.each([
    ["a@x.de", ["a@x.de"]],
    [" a@x.de, b@y.de;c@z.de\n d@w.de ", ["a@x.de", "b@y.de", "c@z.de", "d@w.de"]],
    [",, ;", []],
  ])("splits %j", (text, list) => {
    expect(splitAddresses(text)).toEqual(list);
  });
});

describe("outgoing text, draft payload and reply body", () => {
  const frame = framed("<p>Answer</p>", "<p>Dear Ms Doe,</p>", "<p>Ticket 5</p>", "t1");
  it.each<[string, Draft, PlacedSignature | null, { translated?: string; textFormat?: boolean }, { text: string; html?: string }]>([
    ["plain, no signature", plain("Hello\n"), null, {}, { text: "Hello\n" }],
    ["plain, signature", plain("Hello  \n\n"), sig, {}, { text: "Hello\n\nAnna, support", html: "<p>Hello</p><p>Anna, support</p>" }],
    ["framed, no signature", frame, null, {}, { text: "Dear Ms Doe,\n\nAnswer\n\nTicket 5", html: "<p>Dear Ms Doe,</p><p>Answer</p><p>Ticket 5</p>" }],
    ["framed, signature between body and footer", frame, sig, {}, { text: "Dear Ms Doe,\n\nAnswer\n\nAnna, support\n\nTicket 5", html: "<p>Dear Ms Doe,</p><p>Answer</p><p>Anna, support</p><p>Ticket 5</p>" }],
    ["framed without footer, signature", framed("<p>Answer</p>"), sig, {}, { text: "Answer\n\nAnna, support", html: "<p>Answer</p><p>Anna, support</p>" }],
    ["translation, no signature", frame, null, { translated: "Antwort" }, { text: "Antwort" }],
    ["translation, signature", plain("Answer"), sig, { translated: "Antwort" }, { text: "Antwort\n\nAnna, support" }],
    ["text format", plain("Answer"), sig, { textFormat: true }, { text: "Answer\n\nAnna, support" }],
  ])("sends %s", (_name, draft, signature, options, sent) => {
    expect(outgoing(draft, signature, options)).toEqual(sent);
  });

  it.each<[string, Draft, PlacedSignature | null, Record<string, unknown>]>([
    ["plain", plain("Hi"), null, { body_text: "Hi", template_id: null }],
    ["framed: the body only", frame, null, { body_text: "Answer", body_html: "<p>Answer</p>", template_id: "t1" }],
    ["framed with signature: body and signature, no header or footer", frame, sig, { body_text: "Answer\n\nAnna, support", body_html: "<p>Answer</p><p>Anna, support</p>", template_id: "t1" }],
    ["plain with signature", plain("Hi"), sig, { body_text: "Hi\n\nAnna, support", body_html: "<p>Hi</p><p>Anna, support</p>", template_id: null }],
  ])("saves %s", (_name, draft, signature, body) => {
    const payload = draftPayload(draft, { ...envelope, subject: "Re: Order" }, "team", signature);
    expect(payload).toEqual({ ...body, visibility: "team", to: ["c@example.com"], cc: [], bcc: [], attachments: [], subject: "Re: Order" });
    expect(Object.keys(payload).slice(0, 2)).toEqual(["body_text", ...(body.body_html ? ["body_html"] : ["template_id"])]);
  });

  it("leaves out an empty To and an unset subject, names files by reference", () => {
    const files = [file(5), file(6, { upload_id: "u2", as_link: true }), { ...file(7), upload_id: undefined, attachment_id: "a9" }];
    const payload = draftPayload(plain("Hi"), { ...envelope, to: [], files }, "private", null);
    expect(payload).not.toHaveProperty("to");
    expect(payload).not.toHaveProperty("subject");
    expect(payload.attachments).toEqual([{ upload_id: "u1" }, { upload_id: "u2", as_link: true }, { attachment_id: "a9" }]);
  });

  it.each<[string, { placed: boolean; open: boolean; choices: boolean }, string | undefined]>([
    ["placed", { placed: true, open: false, choices: true }, "placed"],
    ["open for editing", { placed: false, open: true, choices: true }, "placed"],
    ["removed although there are choices", { placed: false, open: false, choices: true }, "removed"],
    ["no choices at all", { placed: false, open: false, choices: false }, undefined],
  ])("marks the signature %s", (_name, { placed, open, choices }, marker) => {
    expect(signatureMarker({ placed: placed ? sig : null, open: open ? sig : null }, choices)).toBe(marker);
  });

  it("writes the reply body with the draft version only when known", () => {
    const body = replyBody({ locale: "de", sent: { text: "Hi" }, envelope, thenStatus: "resolved", marker: undefined, version: "4" });
    expect(body).toEqual({ locale: "de", body_text: "Hi", to: ["c@example.com"], cc: [], bcc: [], attachments: [], then_status: "resolved", draft_version: "4" });
    expect(replyBody({ locale: "de", sent: { text: "Hi", html: "<p>Hi</p>" }, envelope, thenStatus: "pending", marker: "removed", version: null })).toEqual({
      locale: "de",
      body_text: "Hi",
      body_html: "<p>Hi</p>",
      to: ["c@example.com"],
      cc: [],
      bcc: [],
      attachments: [],
      then_status: "pending",
      signature: "removed",
    });
  });
});

describe("format", () => {
  it.each<[string, "html" | "text" | "auto", "new" | "reply", boolean | undefined, "html" | "text" | null]>([
    ["new mail", "auto", "new", undefined, "html"],
    ["a reply to HTML", "auto", "reply", true, "html"],
    ["a reply to text", "auto", "reply", false, "text"],
    ["nothing loaded yet", "auto", "reply", undefined, null],
    ["a fixed preference", "text", "reply", true, "text"],
  ])("resolves %s", (_name, preference, kind, had, resolved) => {
    expect(resolveFormat(preference, kind, had)).toBe(resolved);
  });

  it.each<[string, Draft, "html" | "text" | null, "html" | "text" | null, string]>([
    ["a frame", framed("<p>x</p>"), "text", "text", "html"],
    ["plain, picked Text", plain("x"), "text", "html", "text"],
    ["plain, resolved Text", plain("x"), null, "text", "text"],
    ["plain, picked HTML", plain("x"), "html", "text", "auto"],
    ["plain, unresolved", plain("x"), null, null, "auto"],
  ])("shows %s", (_name, draft, pick, resolved, shown) => {
    expect(shownFormat(draft, pick, resolved)).toBe(shown);
  });

  it("turns plain into a frame of escaped paragraphs and back", () => {
    const html = draftInFormat(plain("a < b\nline 2"), "html");
    expect(html.frame).toEqual({ templateId: "", header: "", body: "<p>a &lt; b</p><p>line 2</p>", footer: "" });
    expect(draftInFormat(framed("<p>Body</p>", "<p>Head</p>", "<p>Foot</p>"), "text")).toEqual({ text: "Head\n\nBody\n\nFoot" });
    expect(draftInFormat(plain("x"), "auto")).toEqual(plain("x"));
  });
});

describe("beginning a reply", () => {
  const fill: TemplateFill = (html) => {
    const [header, footer, extra] = html.split("<p>{{reply.body}}</p>");
    return header !== undefined && footer !== undefined && extra === undefined ? { header, footer } : null;
  };
  const context: ReplyContext = {
    templates: [{ id: "t1", name: "Formal", body_html: "<p>Dear</p><p>{{reply.body}}</p><p>Regards</p>" }],
    default_template_id: "t1",
    recipients: { reply: { to: ["cust@example.com"] }, reply_all: { to: ["cust@example.com"], cc: ["boss@example.com"] } },
  };
  const noTemplate: ReplyContext = { ...context, default_template_id: null };

  it.each<[string, Parameters<typeof beginReply>[0], { draft: Draft; fresh: boolean; version?: string | null; mode?: string; to?: string[] }]>([
    [
      "the server draft with its template",
      { mine: { id: "d", author_id: "me", version: "3", body_text: "Answer", body_html: "<p>Answer</p>", template_id: "t1", cc: ["x@y.z"] }, session: plain(""), context, format: "text", fill },
      { draft: { text: "Answer", frame: { templateId: "t1", header: "<p>Dear</p>", body: "<p>Answer</p>", footer: "<p>Regards</p>" } }, fresh: false, version: "3", mode: "reply_all", to: ["cust@example.com"] },
    ],
    [
      "the server draft with an unknown template is plain, its HTML unused",
      { mine: { id: "d", author_id: "me", version: "3", body_text: "Answer", body_html: "<p>Answer</p>", template_id: "gone", to: ["o@x.de"] }, session: plain("session text"), context, format: "html", fill },
      { draft: { text: "Answer" }, fresh: false, version: "3", mode: "reply", to: ["o@x.de"] },
    ],
    ["a framed session copy stays", { mine: undefined, session: framed("<p>S</p>"), context, format: "text", fill }, { draft: framed("<p>S</p>"), fresh: false, version: null }],
    [
      "a session text goes into the default template",
      { mine: undefined, session: plain("Typed"), context, format: "text", fill },
      { draft: { text: "Typed", frame: { templateId: "t1", header: "<p>Dear</p>", body: "<p>Typed</p>", footer: "<p>Regards</p>" } }, fresh: false },
    ],
    ["a session text without a default template stays plain", { mine: undefined, session: plain("Typed"), context: noTemplate, format: "html", fill }, { draft: plain("Typed"), fresh: false }],
    [
      "an empty copy starts fresh in the default template",
      { mine: undefined, session: plain(""), context, format: "text", fill },
      { draft: { text: "", frame: { templateId: "t1", header: "<p>Dear</p>", body: "", footer: "<p>Regards</p>" } }, fresh: true, to: ["cust@example.com"] },
    ],
    ["an empty copy in HTML without a template is a plain frame", { mine: undefined, session: plain(""), context: noTemplate, format: "html", fill }, { draft: { text: "", frame: { templateId: "", header: "", body: "", footer: "" } }, fresh: true }],
    ["an empty copy in Text is plain text", { mine: undefined, session: plain(""), context: noTemplate, format: "text", fill }, { draft: plain(""), fresh: true }],
  ])("%s", (_name, input, expected) => {
    const begun = beginReply(input);
    expect(begun.draft).toEqual(expected.draft);
    expect(begun.fresh).toBe(expected.fresh);
    if (expected.version !== undefined) expect(begun.version).toBe(expected.version);
    if (expected.mode !== undefined) expect(begun.envelope.mode).toBe(expected.mode);
    if (expected.to !== undefined) expect(begun.envelope.to).toEqual(expected.to);
  });
});

describe("failure texts", () => {
  it.each<[unknown, string]>([
    [new ApiError(422, "recipient_suppressed", ""), "reply.error.recipient_suppressed"],
    [new ApiError(413, "reply_too_large", ""), "reply.error.reply_too_large"],
    [new ApiError(422, "attachment_infected", ""), "reply.error.attachment_infected"],
    [new ApiError(422, "extension_not_allowed", ""), "reply.error.extension_not_allowed"],
    [new ApiError(409, "unknown", ""), "reply.error.mailbox_cannot_send"],
    [new ApiError(403, "forbidden", ""), "reply.error.forbidden"],
    [new ApiError(412, "version_conflict", ""), "reply.error.stale_draft"],
    [new ApiError(400, "invalid", ""), "reply.error.invalid"],
    [new ApiError(500, "unknown", ""), "reply.error.failed"],
    [new TypeError("Failed to fetch"), "reply.error.failed"],
  ])("a send failing with %o reads %s", (failure, key) => {
    expect(sendErrorKey(failure)).toBe(key);
  });

  it.each<[unknown, string]>([
    [new ApiError(422, "extension_not_allowed", ""), "reply.files.notAllowed"],
    [new ApiError(413, "unknown", ""), "reply.files.tooLarge"],
    [new ApiError(500, "unknown", ""), "reply.files.failed"],
    [new TypeError("offline"), "reply.files.failed"],
  ])("an upload failing with %o reads %s", (failure, key) => {
    expect(uploadErrorKey(failure)).toBe(key);
  });
});
