import { describe, expect, it } from "vitest";
import { ApiError } from "@/public";
import {
  forwardPayload,
  forwardSendEnabled,
  messageWeight,
  newMailSendEnabled,
  noAttachmentChoice,
  onAttachmentsLoaded,
  outgoingBody,
  sendErrorKey,
  signatureMarker,
  splitAddresses,
  toggleAttachment,
  weightHeldBack,
  type ForwardAttachment,
  type PlacedSignature,
} from "./rules";

const signature: PlacedSignature = { key: "s1", label: "Short", html: "<p>Anna</p>", text: "Anna", preview: "<p>Anna</p>" };

describe("outgoing body", () => {
  it.each([
    { name: "text, no signature", format: "text" as const, text: "Hi\nthere  ", html: null, sig: null, out: { body_text: "Hi\nthere  " } },
    { name: "text with signature", format: "text" as const, text: "Hi\nthere  \n", html: null, sig: signature, out: { body_text: "Hi\nthere\n\nAnna" } },
    { name: "empty comment with signature", format: "text" as const, text: "", html: null, sig: signature, out: { body_text: "Anna" } },
    { name: "html from text paragraphs", format: "html" as const, text: "a<b\nc", html: null, sig: null, out: { body_text: "a<b\nc", body_html: "<p>a&lt;b</p><p>c</p>" } },
    { name: "html from trimmed text with signature", format: "html" as const, text: "  a\n", html: null, sig: signature, out: { body_text: "a\n\nAnna", body_html: "<p>a</p><p>Anna</p>" } },
    { name: "editor html with signature", format: "html" as const, text: "Bold", html: "<p><strong>Bold</strong></p>", sig: signature, out: { body_text: "Bold\n\nAnna", body_html: "<p><strong>Bold</strong></p><p>Anna</p>" } },
    { name: "editor html in text format sends no html", format: "text" as const, text: "Bold", html: "<p><strong>Bold</strong></p>", sig: signature, out: { body_text: "Bold\n\nAnna" } },
  ])("$name", ({ format, text, html, sig, out }) => {
    expect(outgoingBody(format, text, html, sig)).toEqual(out);
  });

  it.each([
    { choices: false, placed: null, marker: undefined },
    { choices: true, placed: null, marker: "removed" },
    { choices: true, placed: signature, marker: "placed" },
  ])("signature marker with choices=$choices", ({ choices, placed, marker }) => {
    expect(signatureMarker(choices, placed)).toBe(marker);
  });
});

describe("weight and send rules", () => {
  it("counts UTF-8 bytes of text and HTML and files not sent as links", () => {
    const body = { body_text: "äb", body_html: "<p>ä</p>" };
    expect(messageWeight(body, [{ size: 100 }, { size: 1000, as_link: true }])).toBe(3 + 9 + 100);
  });

  it.each([
    { name: "under the limit", weight: 10, files: [{ size: 5, scan: "clean" }], limit: 10, held: false },
    { name: "one byte over", weight: 11, files: [{ size: 5, scan: "clean" }], limit: 10, held: true },
    { name: "no limit known", weight: 1e9, files: [], limit: undefined, held: false },
    { name: "infected file", weight: 1, files: [{ size: 1, scan: "infected" }], limit: 10, held: true },
    { name: "unscannable file", weight: 1, files: [{ size: 1, scan: "unscannable" }], limit: undefined, held: true },
    { name: "pending file", weight: 1, files: [{ size: 1, scan: "pending" }], limit: 10, held: false },
  ])("held back: $name", ({ weight, files, limit, held }) => {
    expect(weightHeldBack(weight, files, limit)).toBe(held);
  });

  it.each([
    { to: ["a@x.test"], heldBack: false, sending: false, ok: true },
    { to: [], heldBack: false, sending: false, ok: false },
    { to: ["a@x.test"], heldBack: true, sending: false, ok: false },
    { to: ["a@x.test"], heldBack: false, sending: true, ok: false },
  ])("forward to=$to held=$heldBack sending=$sending", (input) => {
    expect(forwardSendEnabled(input)).toBe(input.ok);
  });

  it.each([
    { name: "complete", mailbox: "m1", to: ["a@x.test"], subject: "Hi", text: "Body", sending: false, ok: true },
    { name: "no mailbox", mailbox: undefined, to: ["a@x.test"], subject: "Hi", text: "Body", sending: false, ok: false },
    { name: "no recipient", mailbox: "m1", to: [], subject: "Hi", text: "Body", sending: false, ok: false },
    { name: "blank subject", mailbox: "m1", to: ["a@x.test"], subject: "  ", text: "Body", sending: false, ok: false },
    { name: "blank text", mailbox: "m1", to: ["a@x.test"], subject: "Hi", text: "\n ", sending: false, ok: false },
    { name: "sending", mailbox: "m1", to: ["a@x.test"], subject: "Hi", text: "Body", sending: true, ok: false },
  ])("new mail: $name", (input) => {
    expect(newMailSendEnabled(input)).toBe(input.ok);
  });

  it.each([
    ["a@x.test, b@x.test;c@x.test  d@x.test", ["a@x.test", "b@x.test", "c@x.test", "d@x.test"]],
    [" ,; ", []],
    ["", []],
  ])("addresses %j", (text, list) => {
    expect(splitAddresses(text)).toEqual(list);
  });
});

describe("attachments of a forward", () => {
  const pending: ForwardAttachment[] = [
    { id: "a", filename: "a.pdf", size: 1, scan: "pending" },
    { id: "b", filename: "b.pdf", size: 1, scan: "pending" },
  ];
  const scanned: ForwardAttachment[] = [
    { id: "a", filename: "a.pdf", size: 1, scan: "clean" },
    { id: "b", filename: "b.pdf", size: 1, scan: "infected" },
  ];

  it("checks the clean, non-inline attachments on a message's first load", () => {
    const list: ForwardAttachment[] = [
      { id: "a", size: 1, scan: "clean" },
      { id: "logo", size: 1, scan: "clean", is_inline: true },
      { id: "c", size: 1, scan: "infected" },
      { id: "d", size: 1, scan: "pending" },
    ];
    expect([...onAttachmentsLoaded(noAttachmentChoice, "m1", list).checked]).toEqual(["a"]);
  });

  it("checks nothing when the scans finish after the first load; a clean one can then be checked by hand", () => {
    const first = onAttachmentsLoaded(noAttachmentChoice, "m1", pending);
    expect(first.checked.size).toBe(0);
    expect(toggleAttachment(first, pending[0]!, true).checked.size).toBe(0);
    const later = onAttachmentsLoaded(first, "m1", scanned);
    expect(later.checked.size).toBe(0);
    const hand = toggleAttachment(later, scanned[0]!, true);
    expect([...hand.checked]).toEqual(["a"]);
    expect(toggleAttachment(hand, scanned[1]!, true).checked.has("b")).toBe(false);
    expect(toggleAttachment(hand, scanned[0]!, false).checked.size).toBe(0);
  });

  it("keeps an unchecked attachment unchecked when the list loads again", () => {
    const first = onAttachmentsLoaded(noAttachmentChoice, "m1", scanned);
    const off = toggleAttachment(first, scanned[0]!, false);
    expect(onAttachmentsLoaded(off, "m1", scanned).checked.size).toBe(0);
    expect([...onAttachmentsLoaded(off, "m2", [{ id: "x", size: 1, scan: "clean" }]).checked]).toEqual(["x"]);
  });

  it("writes the forward's body in a fixed order", () => {
    const body = forwardPayload({ to: ["a@x.test"], cc: [], bcc: [], body: { body_text: "" }, signature: undefined, attachments: [{ attachment_id: "a" }, { upload_id: "u", as_link: true }], locale: "en" });
    expect(JSON.stringify(body)).toBe('{"thread":true,"to":["a@x.test"],"cc":[],"bcc":[],"body_text":"","attachments":[{"attachment_id":"a"},{"upload_id":"u","as_link":true}],"locale":"en"}');
    expect(forwardPayload({ message: "m1", to: [], cc: [], bcc: [], body: { body_text: "x", body_html: "<p>x</p>" }, signature: "placed", attachments: [], locale: "de" })).toMatchObject({ message_id: "m1", body_html: "<p>x</p>", signature: "placed" });
  });
});

describe("send failures", () => {
  it.each([
    { error: new ApiError(422, "recipient_suppressed", ""), newMail: false, key: "reply.error.recipient_suppressed" },
    { error: new ApiError(409, "mailbox_cannot_send", ""), newMail: true, key: "reply.error.mailbox_cannot_send" },
    { error: new ApiError(422, "signature_required", ""), newMail: false, key: "reply.error.signature_required" },
    { error: new ApiError(400, "unknown", ""), newMail: false, key: "reply.error.invalid" },
    { error: new ApiError(403, "forbidden", ""), newMail: false, key: "reply.error.failed" },
    { error: new ApiError(403, "forbidden", ""), newMail: true, key: "reply.error.forbidden" },
    { error: new TypeError("offline"), newMail: true, key: "reply.error.failed" },
  ])("$error.status $error.code (new mail: $newMail)", ({ error, newMail, key }) => {
    expect(sendErrorKey(error, newMail)).toBe(key);
  });
});
