// The account page in Chromium against the fake server: ending another session, turning on two-factor
// sign-in from the page, the notification settings (a failed save puts the selects back) and the
// interface language, which saves nothing when the mail already uses it.
//
// Accessibility: the lines marked "axe:" are the main states of this page, where the suite's shared
// accessibility check (wide and narrow) is to run once the suite has it.
import type { Page } from "playwright-core";
import { describe } from "vitest";
import { FakeClient } from "../fake-server/src/client.js";
import { notificationSettingsOf } from "../fake-server/src/routes/account.js";
import { SEED_TOTP_CODE, SEED_USERS } from "../fake-server/src/seed.js";
import { expect, openApp, requests, screenBuilt, signIn, test } from "./fixtures.js";

async function openAccount(page: Page): Promise<void> {
  await openApp(page, "/account");
  await page.getByRole("heading", { name: /^Hello, / }).waitFor({ timeout: 15_000 });
}

const card = (page: Page, title: string) => page.locator("[data-slot=card]").filter({ has: page.getByText(title, { exact: true }) });

async function choose(page: Page, label: string, option: string): Promise<void> {
  await page.getByRole("combobox", { name: label, exact: true }).click();
  await page.getByRole("option", { name: option, exact: true }).click();
}

describe.skipIf(!screenBuilt("/account"))("account page", () => {
  test("ends another session and keeps the current one without an end button", async ({ page, fake, control }) => {
    await signIn(page, fake, SEED_USERS.agent);
    const other = FakeClient.remote(fake.url);
    expect((await other.login(SEED_USERS.agent)).status).toBe(200);
    await openAccount(page);
    const sessions = card(page, "Active sessions");
    await sessions.getByText("This device").waitFor();
    // axe: account page
    expect(await sessions.getByRole("button", { name: /^End/ }).count()).toBe(1);
    await sessions.getByRole("button", { name: "End: Browser" }).click();
    await expect.poll(() => sessions.getByRole("button", { name: /^End/ }).count()).toBe(0);
    const ended = (await requests(control, "/api/v1/auth/sessions/")).filter((r) => r.method === "DELETE");
    expect(ended.map((r) => r.status)).toEqual([204]);
    expect((await other.get("/api/v1/auth/session")).status).toBe(401);
  });

  test("turns on two-factor sign-in inside its card", async ({ page, fake }) => {
    await signIn(page, fake, SEED_USERS.agent);
    await openAccount(page);
    const twoFactor = card(page, "Two-factor sign-in");
    await twoFactor.getByText("Off: the password alone signs you in.").waitFor();
    await twoFactor.getByRole("button", { name: "Turn on" }).click();
    await twoFactor.getByRole("img", { name: "QR code for the authenticator app" }).waitFor();
    // axe: two-factor set-up embedded
    await twoFactor.getByLabel("Verification code").fill(SEED_TOTP_CODE);
    await twoFactor.getByRole("button", { name: "Turn on" }).click();
    await twoFactor.getByLabel("I have stored my recovery codes in a safe place").check();
    await twoFactor.getByRole("button", { name: "Continue" }).click();
    await twoFactor.getByText("Two-factor sign-in is on.").waitFor();
    await twoFactor.getByText("On: signing in asks for a code from the app.").waitFor();
    expect(new URL(page.url()).pathname).toBe("/account");
  });

  test("a failed notification save puts the selects back; the mail's language follows the interface", async ({ page, fake, control }) => {
    await signIn(page, fake, SEED_USERS.agent);
    const user = fake.state.data.users.find((u) => u.email === SEED_USERS.agent)!;
    await openAccount(page);
    const mail = card(page, "Email notifications");
    await mail.getByText("One mail in the morning, the company’s time.").waitFor();

    await control.post("/__test/answers", {
      method: "PUT",
      path: "/api/v1/me/notification-settings",
      status: 500,
      body: { code: "internal", title: "Internal" },
    });
    await choose(page, "How often", "Once an hour");
    await mail.getByText("Could not save. Choose again.").waitFor();
    // axe: notification save failed
    expect(await page.getByRole("combobox", { name: "How often" }).textContent()).toContain("Once a day, at 8:00");
    expect(notificationSettingsOf(fake.state, user.id).digest).toBe("daily");

    await choose(page, "How often", "Never");
    await mail.getByText("Saved.").waitFor();
    expect(notificationSettingsOf(fake.state, user.id)).toMatchObject({ digest: "off", locale: "de" });
    expect(await page.getByRole("combobox", { name: "Language of the mail" }).isDisabled()).toBe(true);

    // The mail already goes out in German: switching the interface to German saves nothing.
    const puts = async () => (await requests(control, "/api/v1/me/notification-settings")).filter((r) => r.method === "PUT").length;
    const before = await puts();
    await choose(page, "Language", "Deutsch");
    await page.getByText("Sprache der Oberfläche", { exact: true }).waitFor();
    await expect.poll(() => page.evaluate(() => document.documentElement.lang)).toBe("de");
    expect(await puts()).toBe(before);

    // English differs from the mail's language: it is saved along.
    await choose(page, "Sprache", "English");
    await expect.poll(() => notificationSettingsOf(fake.state, user.id).locale).toBe("en");
    expect(await puts()).toBe(before + 1);
  });
});
