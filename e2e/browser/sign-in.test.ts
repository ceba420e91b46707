// Signing in and out in the browser: the sign-in page and its way back to the page asked for, the
// two-factor step, the session's end, and the consent page through which an app is let in.
// Each block runs only when the web build holds its screen.
import { describe } from "vitest";
import { SEED_PASSWORD, SEED_TOTP_CODE, SEED_USERS } from "../fake-server/src/seed.js";
import { expect, fillSignIn, openApp, requests, screenBuilt, signIn, test } from "./fixtures.js";
import type { Page } from "playwright-core";
import { webBuildHas } from "../lib/paths.js";

function userMenu(page: Page) {
  return page.getByRole("button", { name: /^User menu for / });
}

// The routes exist as stand-ins before their screens: a screen's own text says it is built.
const signInBuilt = screenBuilt("/login") && webBuildHas("Incorrect email or password.");
const consentBuilt = screenBuilt("/oauth/consent") && webBuildHas("Sign in to Brindlecast Desktop");

describe.skipIf(!signInBuilt)("the sign-in page", () => {
  test("sends a person who is not signed in there, and back to the page asked for afterwards", async ({ page, fake }) => {
    await openApp(page, "/account");
    await page.waitForURL((url) => url.pathname === "/login");
    expect(new URL(page.url()).searchParams.get("redirect")).toBe("/account");
    await fillSignIn(page, SEED_USERS.agent, SEED_PASSWORD);
    await page.waitForURL((url) => url.pathname === "/account");
    const person = fake.state.person(SEED_USERS.agent)!;
    await expect(userMenu(page).getAttribute("aria-label")).resolves.toBe(`User menu for ${person.name}`);
  });

  test("keeps a wrong password on the page with its message, and signs nobody in", async ({ page, control }) => {
    await openApp(page, "/login");
    await fillSignIn(page, SEED_USERS.agent, "wrong-password");
    await page.getByText("Incorrect email or password.").waitFor();
    expect(new URL(page.url()).pathname).toBe("/login");
    const logins = (await requests(control, "/api/v1/auth/login")).map((r) => r.status);
    expect(logins).toEqual([401]);
  });

  test("asks for the code of a person with two-factor sign-in, then signs in", async ({ page }) => {
    await openApp(page, "/login");
    await fillSignIn(page, SEED_USERS.totp, SEED_PASSWORD);
    await page.getByLabel("Verification code").fill(SEED_TOTP_CODE);
    await page.getByRole("button", { name: "Verify" }).click();
    await page.waitForURL((url) => url.pathname === "/");
    await userMenu(page).waitFor();
  });

  test.for(["//evil.example/x", "https://evil.example/", "/\\evil.example"])(
    "does not follow the way back %s out of the application",
    async (redirect, { page, fake }) => {
      await openApp(page, `/login?redirect=${encodeURIComponent(redirect)}`);
      await fillSignIn(page, SEED_USERS.agent, SEED_PASSWORD);
      await userMenu(page).waitFor();
      expect(new URL(page.url()).origin).toBe(fake.url);
      expect(new URL(page.url()).pathname).toBe("/");
    },
  );

  test("signs out through the user menu: the server ends the session and the sign-in page comes back", async ({ page, fake, control }) => {
    await signIn(page, fake, SEED_USERS.agent);
    await openApp(page, "/");
    await userMenu(page).click();
    await page.getByRole("menuitem", { name: "Sign out" }).click();
    await page.waitForURL((url) => url.pathname === "/login");
    const logout = (await requests(control, "/api/v1/auth/logout")).at(-1);
    expect(logout).toMatchObject({ method: "POST", auth: "cookie", status: 204 });
    expect(logout!.headers["x-csrf-token"]).toBeTruthy();
    // The cookie the browser still holds opens nothing.
    await openApp(page, "/account");
    await page.waitForURL((url) => url.pathname === "/login");
  });
});

const CHALLENGE = "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM";

function consentAddress(overrides: Record<string, string> = {}): string {
  const q = new URLSearchParams({
    client_id: "corvane-desktop",
    redirect_uri: "http://127.0.0.1:47123/callback",
    code_challenge: CHALLENGE,
    code_challenge_method: "S256",
    state: "state-0123456789abcdef",
    device_label: "Front desk laptop",
    ...overrides,
  });
  return `/oauth/consent?${q.toString()}`;
}

/**
 * Catches the browser's visit to the app's loopback listener and answers it with a plain page. The
 * function returned waits until the browser shows that page, so that no navigation is still under
 * way when the test ends (closing a page in the middle of one can get stuck), and gives the address
 * of the visit.
 */
async function catchCallback(page: Page): Promise<() => Promise<URL>> {
  let caught: URL | undefined;
  await page.route("http://127.0.0.1:47123/**", (route) => {
    const url = new URL(route.request().url());
    if (url.pathname === "/callback") caught ??= url;
    return route.fulfill({ status: 200, contentType: "text/plain", body: "received" });
  });
  return async () => {
    await page.waitForURL((url) => url.origin === "http://127.0.0.1:47123", { waitUntil: "load" });
    await page.getByText("received", { exact: true }).waitFor();
    expect(caught, "the visit to the listener").toBeDefined();
    return caught!;
  };
}

describe.skipIf(!consentBuilt)("the consent page", () => {
  test("lets the desktop app in with Allow: the browser goes to its listener with a one-time code", async ({ page, fake }) => {
    const caught = await catchCallback(page);
    await signIn(page, fake, SEED_USERS.agent);
    await openApp(page, consentAddress());
    await page.getByRole("heading", { name: "Sign in to Brindlecast Desktop" }).waitFor();
    await page.getByText("Front desk laptop").waitFor();
    await page.getByText(SEED_USERS.agent).waitFor();
    await page.getByRole("button", { name: "Allow" }).click();
    const callback = await caught();
    expect(callback.pathname).toBe("/callback");
    expect(callback.searchParams.get("state")).toBe("state-0123456789abcdef");
    const code = fake.state.codes.get(callback.searchParams.get("code") ?? "");
    expect(code).toMatchObject({
      clientId: "corvane-desktop",
      redirectUri: "http://127.0.0.1:47123/callback",
      challenge: CHALLENGE,
      deviceLabel: "Front desk laptop",
      used: false,
    });
  });

  test("signs the person in first when the browser has no session", async ({ page, fake }) => {
    const caught = await catchCallback(page);
    await openApp(page, consentAddress());
    await fillSignIn(page, SEED_USERS.agent, SEED_PASSWORD);
    await page.getByRole("button", { name: "Allow" }).click();
    await caught();
    expect(fake.state.codes.size).toBe(1);
  });

  test("sends the desktop app a refusal with Deny, and issues no code", async ({ page, fake }) => {
    const caught = await catchCallback(page);
    await signIn(page, fake, SEED_USERS.agent);
    await openApp(page, consentAddress());
    await page.getByRole("button", { name: "Deny" }).click();
    const callback = await caught();
    expect(callback.searchParams.get("error")).toBe("access_denied");
    expect(callback.searchParams.get("state")).toBe("state-0123456789abcdef");
    expect(callback.searchParams.has("code")).toBe(false);
    expect(fake.state.codes.size).toBe(0);
  });

  test.for([
    ["an unknown client", { client_id: "someone-else" }],
    ["a redirect away from the loopback address", { redirect_uri: "http://evil.example:47123/callback" }],
    ["a redirect to the loopback name", { redirect_uri: "http://localhost:47123/callback" }],
  ] as const)("refuses %s as an invalid link", async ([, overrides], { page, fake, control }) => {
    await signIn(page, fake, SEED_USERS.agent);
    await openApp(page, consentAddress(overrides));
    await page.getByRole("heading", { name: "Invalid link" }).waitFor();
    await expect(page.getByRole("button", { name: "Allow" }).count()).resolves.toBe(0);
    expect(await requests(control, "/api/v1/oauth/authorize")).toEqual([]);
  });
});
