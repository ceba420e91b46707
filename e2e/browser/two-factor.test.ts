// The sign-in page's second steps in the browser: the mandatory two-factor set-up with its QR code, the recovery
// codes (copy and download), going back to another address, and the phone app's callback page.
import { describe } from "vitest";
import { readFile } from "node:fs/promises";
import { SEED_TOTP_CODE, SEED_USERS } from "../fake-server/src/seed.js";
import { expect, fillSignIn, openApp, screenBuilt, test } from "./fixtures.js";
import { webBuildHas } from "../lib/paths.js";

const signInBuilt = screenBuilt("/login") && webBuildHas("Incorrect email or password.");
const phoneCallbackBuilt = screenBuilt("/oauth/mobile/callback") && webBuildHas("Open the Brindlecast app");

describe.skipIf(!signInBuilt)("two-factor sign-in", () => {
  test("a person who must set it up scans the code, turns it on, keeps the recovery codes and goes on", async ({ page, context }) => {
    await context.grantPermissions(["clipboard-read", "clipboard-write"]);
    await openApp(page, "/login");
    await fillSignIn(page, SEED_USERS.totpSetup);
    await page.getByRole("img", { name: "QR code for the authenticator app" }).waitFor();
    await page.getByLabel("Verification code").fill(SEED_TOTP_CODE);
    await page.getByRole("button", { name: "Turn on" }).click();
    await page.getByRole("heading", { name: "Recovery codes" }).waitFor();

    await page.getByRole("button", { name: "Copy" }).click();
    await page.getByRole("button", { name: "Copied" }).waitFor();
    const copied = await page.evaluate(() => navigator.clipboard.readText());
    expect(copied).toMatch(/^[A-Z0-9]{4}(-[A-Z0-9]{4}){3}\n/);

    const [download] = await Promise.all([
      page.waitForEvent("download"),
      page.getByRole("button", { name: "Download" }).click(),
    ]);
    expect(download.suggestedFilename()).toBe("corvane-recovery-codes.txt");
    const saved = await readFile((await download.path())!, "utf8");
    expect(saved.trim()).toBe(copied.trim());

    // Going on needs the person's word that the codes are kept.
    const goOn = page.getByRole("button", { name: "Continue" });
    await page.getByLabel("I have stored my recovery codes in a safe place").check();
    await goOn.click();
    await page.waitForURL((url) => url.pathname === "/");
  });

  test("“Use another address” leaves the code step with an empty address field", async ({ page }) => {
    await openApp(page, "/login");
    await fillSignIn(page, SEED_USERS.totp);
    await page.getByLabel("Verification code").waitFor();
    await page.getByRole("button", { name: "Use another address" }).click();
    expect(await page.getByLabel("Email").inputValue()).toBe("");
  });
});

describe.skipIf(!phoneCallbackBuilt)("the phone app's callback page", () => {
  test("leaves no code in the address or the history", async ({ page }) => {
    await openApp(page, "/oauth/mobile/callback?code=abc&state=s");
    await page.getByRole("heading", { name: "Open the Brindlecast app" }).waitFor();
    await page.waitForURL((url) => url.search === "");
    expect(await page.evaluate(() => history.length)).toBe(2);
    await page.goBack();
    expect(page.url()).not.toContain("code=");
  });
});

describe.skipIf(!signInBuilt)("the sign-in frame's brand panel", () => {
  for (const reduced of [false, true]) {
  test(reduced ? "under reduced motion shows the still picture instead of the flight" : "shows the flight", async ({ page }) => {
    await page.setViewportSize({ width: 1700, height: 1000 });
    await page.emulateMedia({ reducedMotion: reduced ? "reduce" : "no-preference" });
    await openApp(page, "/login");
    await page.getByLabel("Email").waitFor();
    const shown = await page.evaluate(() =>
      Object.fromEntries(
        ["auth-flight", "auth-flight-plane", "auth-flight-still", "auth-flight-check"].map((slot) => {
          const el = document.querySelector(`[data-slot="${slot}"]`) as SVGGraphicsElement | null;
          return [slot, el ? getComputedStyle(el).display !== "none" && el.getBoundingClientRect().width > 0 : null];
        }),
      ),
    );
    expect(shown).toEqual({
      "auth-flight": true,
      "auth-flight-plane": !reduced,
      "auth-flight-still": reduced,
      "auth-flight-check": !reduced,
    });
  });
  }
});
