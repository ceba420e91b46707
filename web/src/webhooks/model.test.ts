import { i18n, initTexts } from "@/i18n";
import { ApiError } from "@/public";
import { deliveryParts, webhookBody, webhookErrorKey, type Delivery } from "./model";

beforeAll(() => initTexts("en"));

const t = (key: string, args?: Record<string, unknown>) => i18n.t(key, args);

describe("webhook error texts", () => {
  it.each<[string, unknown, string]>([
    ["a refused address", new ApiError(422, "webhook_url_refused", "no"), "This address cannot be called: it must be public https without a login."],
    ["a version conflict", new ApiError(409, "version_conflict", "stale"), "The webhook was changed meanwhile. Reload the page."],
    ["a 412 without a code", new ApiError(412, "unknown", "Precondition Failed"), "The webhook was changed meanwhile. Reload the page."],
    ["another code", new ApiError(400, "invalid_request", "bad"), "Could not save the webhook."],
    ["a network fault", new TypeError("Failed to fetch"), "Could not save the webhook."],
  ])("%s", (_, failure, text) => {
    expect(t(webhookErrorKey(failure))).toBe(text);
  });
});

describe("delivery lines", () => {
  const delivery = (over: Partial<Delivery>): Delivery => ({
    id: "d1",
    created_at: "2026-07-01T12:00:00Z",
    status: "delivered",
    response_code: 200,
    last_error: null,
    attempts: 1,
    ...over,
  });
  it.each<[string, Partial<Delivery>, string, string | undefined, string | undefined]>([
    ["delivered with a code", {}, "delivered", "HTTP 200", undefined],
    ["failed with an error status", { status: "failed", response_code: 503, last_error: "http_status" }, "not delivered", "HTTP 503", "the receiver answered with an error"],
    ["waiting after a time-out", { status: "queued", response_code: null, last_error: "timeout" }, "waiting", undefined, "the receiver did not answer in time"],
    ["sending to an unreachable receiver", { status: "sending", response_code: null, last_error: "unreachable" }, "sending", undefined, "the receiver is unreachable"],
    ["refused into a private network", { status: "failed", response_code: null, last_error: "address_refused" }, "not delivered", undefined, "the address leads into a private network"],
    ["an unknown error", { status: "failed", response_code: 0, last_error: "eclipse" }, "not delivered", "HTTP 0", undefined],
  ])("%s", (_, over, status, code, error) => {
    const parts = deliveryParts(delivery({ attempts: 3, ...over }), t, "en");
    expect([parts.status, parts.code, parts.error, parts.attempts]).toEqual([status, code, error, "attempts: 3"]);
    expect(parts.time).toBe(new Date("2026-07-01T12:00:00Z").toLocaleString("en"));
  });

  it("trims name and address", () => {
    expect(webhookBody("  Orders ", " https://x.example.com/h ", true)).toEqual({ name: "Orders", url: "https://x.example.com/h", enabled: true });
  });
});
