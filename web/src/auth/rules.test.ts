import { ApiError } from "@/public";
import { ShellError } from "@/desktop";
import { codeComplete, codeDigits, recoveryComplete } from "./codes";
import { authorizeBody, clientKindOf, consentRequestOf, denyAddress } from "./consent";
import { desktopErrorCode } from "./desktop-sign-in";
import { authErrorKey, retryAfterOf, retryMinutes } from "./errors";
import { safeRedirect } from "./redirect";

describe("safeRedirect", () => {
  it.each<[string, unknown, string | undefined]>([
    ["the root", "/", "/"],
    ["a path", "/x", "/x"],
    ["a path with a query", "/tickets?view=all&q=a%2Fb", "/tickets?view=all&q=a%2Fb"],
    ["another host without a scheme", "//x", undefined],
    ["a backslash read as a slash", "/\\x", undefined],
    ["an escaped tab that a parser drops", "/%09/x", undefined],
    ["a raw tab", "/\t/x", undefined],
    ["an escaped slash making two", "/%2Fx", undefined],
    ["a broken escape", "/%E0%A4%A", undefined],
    ["a full address", "https://x", undefined],
    ["a relative path", "x", undefined],
    ["a number", 12345, undefined],
    ["absent", undefined, undefined],
  ])("%s", (_name, value, expected) => {
    expect(safeRedirect(value)).toBe(expected);
  });
});

describe("authErrorKey", () => {
  it.each([
    ["invalid_credentials", "auth.error.invalid_credentials"],
    ["too_many_attempts", "auth.error.too_many_attempts"],
    ["invalid_code", "auth.error.invalid_code"],
    ["unknown_host", "auth.error.unknown_host"],
    ["unauthenticated", "auth.error.session_expired"],
    ["csrf_failed", "auth.error.session_expired"],
    ["invalid_request", "auth.error.invalid_request"],
    ["weak_password", "auth.error.weak_password"],
    ["invitation_invalid", "auth.error.invitation_invalid"],
    ["reset_invalid", "auth.error.reset_invalid"],
    ["registration_invalid", "auth.error.registration_invalid"],
    ["user_exists", "auth.error.user_exists"],
    ["wrong_password", "auth.error.wrong_password"],
    ["email_change_invalid", "auth.error.email_change_invalid"],
    ["not_found", "auth.error.not_found"],
    ["version_conflict", "auth.error.unexpected"],
    ["toString", "auth.error.unexpected"],
    ["unknown", "auth.error.unexpected"],
  ])("code %s", (code, key) => {
    expect(authErrorKey(new ApiError(400, code, "refused"))).toBe(key);
  });

  it.each([
    ["a failed fetch", new TypeError("Failed to fetch")],
    ["a shell failure", new ShellError("network")],
    ["a plain text", "offline"],
    ["nothing", undefined],
  ])("anything but an ApiError is the network text: %s", (_name, error) => {
    expect(authErrorKey(error)).toBe("auth.error.network");
  });
});

describe("retryAfterOf and the minutes to wait", () => {
  it("takes the Retry-After of an ApiError only", () => {
    expect(retryAfterOf(new ApiError(429, "too_many_attempts", "", 61))).toBe(61);
    expect(retryAfterOf(new ApiError(429, "too_many_attempts", ""))).toBeUndefined();
    expect(retryAfterOf(Object.assign(new Error("x"), { retryAfter: 5 }))).toBeUndefined();
  });

  it.each([
    [1, 1],
    [59, 1],
    [60, 1],
    [61, 2],
    [120, 2],
    [121, 3],
    [900, 15],
  ])("%i seconds are %i minutes", (seconds, minutes) => {
    expect(retryMinutes(seconds)).toBe(minutes);
  });
});

describe("code fields", () => {
  it.each([
    ["123456", "123456"],
    ["123 456", "123456"],
    [" 12-34-56 ", "123456"],
    ["1234567", "123456"],
    ["abc", ""],
    ["１２３", ""],
  ])("keeps the digits of %j", (typed, kept) => {
    expect(codeDigits(typed)).toBe(kept);
  });

  it.each([
    ["12345", false],
    ["123456", true],
    ["", false],
  ])("app code %j complete: %s", (code, complete) => {
    expect(codeComplete(code)).toBe(complete);
  });

  it.each([
    ["ABCD-EFGH-IJKLM", false],
    ["  ABCD-EFGH-IJKLM \t", false],
    ["ABCD-EFGH-IJKLMN", true],
    [" ABCDEFGHIJKLMNOP ", true],
  ])("recovery code %j ready: %s", (code, ready) => {
    expect(recoveryComplete(code)).toBe(ready);
  });
});

describe("consent request", () => {
  const desktop = (redirect_uri: string) => clientKindOf({ client_id: "corvane-desktop", redirect_uri });
  const mobile = (redirect_uri: string) => clientKindOf({ client_id: "corvane-mobile", redirect_uri });

  it.each([
    ["http://127.0.0.1:53121/callback", "desktop"],
    ["http://127.0.0.1:1", "desktop"],
    ["http://[::1]:65535/callback", "desktop"],
    ["http://127.0.0.1:53121/", "desktop"],
    ["http://localhost:53121/callback", null],
    ["http://127.0.0.1:531210/callback", null],
    ["http://127.0.0.1/callback", null],
    ["http://127.0.0.1:53121/callback?x=1", null],
    ["http://127.0.0.1:53121/callback#x", null],
    ["http://127.0.0.1:53121callback", null],
    ["https://127.0.0.1:53121/callback", null],
    ["http://127.0.0.1:53121@evil.test/callback", null],
    ["http://127.0.0.2:53121/callback", null],
    ["https://app.corvane.test/oauth/mobile/callback", null],
  ])("desktop client, %s -> %s", (address, kind) => {
    expect(desktop(address)).toBe(kind);
  });

  it.each([
    ["https://app.corvane.test/oauth/mobile/callback", "mobile"],
    ["https://app-1.corvane.test:8443/cb", "mobile"],
    ["https://app.corvane.test/", null],
    ["https://app.corvane.test", null],
    ["https://app.corvane.test/cb?code=1", null],
    ["https://app.corvane.test/cb#x", null],
    ["https://app.corvane.test/c b", null],
    ["https://user@app.corvane.test/cb", null],
    ["http://app.corvane.test/cb", null],
    ["http://127.0.0.1:53121/callback", null],
  ])("phone client, %s -> %s", (address, kind) => {
    expect(mobile(address)).toBe(kind);
  });

  it("knows no other client", () => {
    expect(clientKindOf({ client_id: "corvane-web", redirect_uri: "http://127.0.0.1:1/cb" })).toBeNull();
    expect(clientKindOf({ client_id: "", redirect_uri: "" })).toBeNull();
  });

  it("reads every field as raw text, absent ones as empty", () => {
    const request = consentRequestOf(
      "?client_id=corvane-desktop&redirect_uri=http%3A%2F%2F127.0.0.1%3A5%2Fcb&state=12345&code_challenge=true&device_label=007",
    );
    expect(request).toEqual({
      client_id: "corvane-desktop",
      redirect_uri: "http://127.0.0.1:5/cb",
      code_challenge: "true",
      code_challenge_method: "",
      state: "12345",
      device_label: "007",
    });
  });

  it("drops an empty device label, also from the authorize body", () => {
    const request = consentRequestOf("?client_id=corvane-mobile&device_label=&state=s");
    expect(request).not.toHaveProperty("device_label");
    expect(Object.keys(authorizeBody(request))).toEqual([
      "client_id",
      "redirect_uri",
      "code_challenge",
      "code_challenge_method",
      "state",
    ]);
    expect(authorizeBody({ ...request, device_label: "Laptop" }).device_label).toBe("Laptop");
  });

  it.each([
    ["http://127.0.0.1:5/cb", "a&b=c", "http://127.0.0.1:5/cb?error=access_denied&state=a%26b%3Dc"],
    ["http://127.0.0.1:5/cb?x", "s", "http://127.0.0.1:5/cb?x&error=access_denied&state=s"],
    ["http://127.0.0.1:5", "", "http://127.0.0.1:5?error=access_denied&state="],
    ["http://[::1]:5/cb", "ü /?#", "http://[::1]:5/cb?error=access_denied&state=%C3%BC%20%2F%3F%23"],
  ])("deny address of %s with state %j", (address, state, expected) => {
    expect(denyAddress(address, state)).toBe(expected);
  });
});

describe("desktopErrorCode", () => {
  it.each<[unknown, string]>([
    [new ShellError("invalid_server"), "invalid_server"],
    [new ShellError("denied"), "denied"],
    [{ code: "timed_out" }, "timed_out"],
    [{ code: "browser" }, "browser"],
    [{ code: "network" }, "network"],
    [{ code: "invalid_grant" }, "invalid_grant"],
    [{ code: "key_store" }, "internal"],
    [{ code: "forbidden" }, "internal"],
    [{ code: "bad_request" }, "internal"],
    [{ code: 7 }, "internal"],
    ["Command sign_in not found", "internal"],
    [null, "internal"],
  ])("%j -> %s", (failure, code) => {
    expect(desktopErrorCode(failure)).toBe(code);
  });
});
