// The session's ends in the browser: the signed-out mark that the sign-in page shows once, a
// sign-out that the server fails (the page ends its side all the same), a session the server ends
// under an open page; and the language chosen at start, which the page keeps.
import { describe } from "vitest";
import type { Page } from "playwright-core";
import { SEED_PASSWORD, SEED_USERS } from "../fake-server/src/seed.js";
import { webBuildHas } from "../lib/paths.js";
import { expect, openApp, requests, screenBuilt, signIn, test } from "./fixtures.js";

const signInBuilt = screenBuilt("/login") && webBuildHas("You have signed out of Brindlecast.");
const frameBuilt = webBuildHas("User menu for {name}");

async function signOutThroughMenu(page: Page): Promise<void> {
  await page.getByRole("button", { name: /^User menu for / }).click();
  await page.getByRole("menuitem", { name: "Sign out" }).click();
  await page.waitForURL((url) => url.pathname === "/login");
}

describe.skipIf(!signInBuilt || !frameBuilt)("signing out", () => {
  test("the sign-in page says once that the person signed out", async ({ page, fake }) => {
    await signIn(page, fake, SEED_USERS.agent);
    await openApp(page, "/");
    await signOutThroughMenu(page);
    await page.getByText("You have signed out of Brindlecast.").waitFor();
    await page.reload();
    await page.getByRole("heading", { name: "Sign in to Brindlecast" }).waitFor();
    await expect(page.getByText("You have signed out of Brindlecast.").count()).resolves.toBe(0);
  });

  test("a sign-out that the server fails still ends the page's side of the session", async ({ page, fake, control }) => {
    await signIn(page, fake, SEED_USERS.agent);
    await control.post("/__test/answers", { method: "POST", path: "/api/v1/auth/logout", status: 500 });
    await openApp(page, "/");
    await signOutThroughMenu(page);
    await page.getByText("You have signed out of Brindlecast.").waitFor();
    const logouts = await requests(control, "/api/v1/auth/logout");
    expect(logouts.map((r) => r.status)).toEqual([500]);
    await page.getByRole("heading", { name: "Sign in to Brindlecast" }).waitFor();
  });
});

describe.skipIf(!signInBuilt)("the language chosen at start", () => {
  test("the address's lang parameter chooses the language, and the page keeps it", async ({ page }) => {
    await openApp(page, "/login?lang=de");
    await page.getByRole("heading", { name: "Bei Brindlecast anmelden" }).waitFor();
    expect(await page.evaluate(() => document.documentElement.lang)).toBe("de");
    await openApp(page, "/login");
    await page.getByRole("heading", { name: "Bei Brindlecast anmelden" }).waitFor();
    await openApp(page, "/login?lang=xx");
    await page.getByRole("heading", { name: "Bei Brindlecast anmelden" }).waitFor();
  });

  test("without a choice, the browser's language decides, and Russian is the default", async ({ browser, fake }) => {
    for (const [locale, title] of [
      ["de-AT", "Bei Brindlecast anmelden"],
      ["fr-FR", "Вход в Brindlecast"],
    ] as const) {
      const context = await browser.newContext({ baseURL: fake.url, locale });
      const page = await context.newPage();
      await openApp(page, "/login");
      await page.getByRole("heading", { name: title }).waitFor();
      await context.close();
    }
  });
});

describe("the not-found page", () => {
  test("an address that no route matches gets the page with its way to the tickets", async ({ page }) => {
    await openApp(page, "/no/such/page");
    await page.getByRole("heading", { name: "This page does not exist" }).waitFor();
    const link = page.getByRole("link", { name: "Go to tickets" });
    expect(new URL((await link.getAttribute("href"))!, "http://x").pathname).toBe("/");
  });
});

describe.skipIf(!signInBuilt || !frameBuilt || !webBuildHas("Groups and saved searches"))("a session that ends at the server", () => {
  test("sends the person to the sign-in page at the next request, and back afterwards", async ({ page, fake, control }) => {
    await signIn(page, fake, SEED_USERS.agent);
    await openApp(page, "/?view=all");
    await page.getByRole("button", { name: /^User menu for / }).waitFor();
    await page.locator('[role="list"] [role="listitem"]').first().waitFor();
    fake.state.sessions.clear();
    // A colleague's change reaches the page through the change feed, and the page fetches again.
    const ticket = fake.state.data.tickets[0]!;
    await control.post("/__test/colleague", { action: "change", ticket_id: ticket.id, fields: { priority: "high" } });
    await page.waitForURL((url) => url.pathname === "/login", { timeout: 20_000 });
    expect(new URL(page.url()).searchParams.get("redirect")).toMatch(/^\/\?/);
    const refused = (await requests(control)).filter((r) => r.status === 401).map((r) => r.path);
    expect(refused).toContain("/api/v1/auth/session");
    await page.getByLabel("Email").fill(SEED_USERS.agent);
    await page.getByLabel("Password", { exact: true }).fill(SEED_PASSWORD);
    await page.getByRole("button", { name: "Sign in", exact: true }).click();
    await page.waitForURL((url) => url.pathname === "/" && url.searchParams.get("view") === "all");
    await page.locator('[role="list"] [role="listitem"]').first().waitFor();
  });
});
