// The shared accessibility check on the main states of the landed screens, at 1440 and 600 px, and
// the keyboard: the focus back on the bell however its panel closes, visible focus on the panel's
// controls, and focused ticket rows never hidden under the sticky headings.
import type { Page } from "playwright-core";
import { describe } from "vitest";
import { SEED_TOTP_CODE, SEED_USERS } from "../fake-server/src/seed.js";
import { webBuildHas } from "../lib/paths.js";
import { expectAccessible } from "./accessibility.js";
import { expect, fillSignIn, openApp, screenBuilt, signIn, test } from "./fixtures.js";

const signInBuilt = screenBuilt("/login") && webBuildHas("Incorrect email or password.");
const consentBuilt = screenBuilt("/oauth/consent") && webBuildHas("Sign in to Brindlecast Desktop");
const inboxBuilt = screenBuilt("/") && webBuildHas("data-ticket-row");
const updaterBuilt = screenBuilt("/updater");

const rows = (page: Page) => page.locator("[data-ticket-row]");

async function openInbox(page: Page, search = "view=all"): Promise<void> {
  await openApp(page, `/?${search}`);
  await rows(page).first().waitFor({ timeout: 15_000 });
}

/** The update window's bridge as an idle, up-to-date program gives it. */
async function updaterShell(page: Page): Promise<void> {
  await page.addInitScript(() => {
    (window as unknown as { __CORVANE_SHELL__: unknown }).__CORVANE_SHELL__ = Object.freeze({
      label: "updater",
      createChannel: () => Object.freeze({ id: 1, toJSON: () => "__CHANNEL__:1" }),
      async invoke(command: string) {
        if (command === "update_details") {
          return { current: "0.28.1", offer: null, installed: null, returned_from: null, progress: { state: "idle", downloaded: 0, total: null, error: null } };
        }
        return null;
      },
    });
  });
}

describe.skipIf(!signInBuilt)("accessibility of the sign-in pages", () => {
  test("the sign-in form", async ({ page }) => {
    await openApp(page, "/login");
    await page.getByLabel("Email").waitFor();
    await expectAccessible(page);
  });

  test("the two-factor step", async ({ page }) => {
    await openApp(page, "/login");
    await fillSignIn(page, SEED_USERS.totp);
    await page.getByLabel("Verification code").waitFor();
    await expectAccessible(page);
  });

  test("the two-factor set-up and its recovery codes", async ({ page }) => {
    await openApp(page, "/login");
    await fillSignIn(page, SEED_USERS.totpSetup);
    await page.getByRole("img", { name: "QR code for the authenticator app" }).waitFor();
    await expectAccessible(page);
    await page.getByLabel("Verification code").fill(SEED_TOTP_CODE);
    await page.getByRole("button", { name: "Turn on" }).click();
    await page.getByRole("heading", { name: "Recovery codes" }).waitFor();
    await expectAccessible(page);
  });
});

describe.skipIf(!consentBuilt)("accessibility of the consent page", () => {
  test("the consent page", async ({ page, fake }) => {
    await signIn(page, fake, SEED_USERS.agent);
    const q = new URLSearchParams({
      client_id: "corvane-desktop",
      redirect_uri: "http://127.0.0.1:47123/callback",
      code_challenge: "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM",
      code_challenge_method: "S256",
      state: "state-0123456789abcdef",
      device_label: "Front desk laptop",
    });
    await openApp(page, `/oauth/consent?${q.toString()}`);
    await page.getByRole("button", { name: "Allow" }).waitFor();
    await expectAccessible(page);
  });
});

describe.skipIf(!updaterBuilt)("accessibility of the update window", () => {
  test("the update page", async ({ page }) => {
    await updaterShell(page);
    await openApp(page, "/updater");
    await page.getByText("0.28.1").first().waitFor({ timeout: 15_000 });
    await expectAccessible(page);
  });
});

describe.skipIf(!inboxBuilt)("accessibility of the inbox", () => {
  test("the list, a selected ticket and the open notifications panel", async ({ page, fake }) => {
    await signIn(page, fake, SEED_USERS.admin);
    await openInbox(page);
    await expectAccessible(page);

    const ticket = await rows(page).first().getAttribute("data-ticket-row");
    await openInbox(page, `view=all&ticket=${ticket}`);
    await page.locator(`[data-ticket-row="${ticket}"][aria-current="true"]`).waitFor();
    await expectAccessible(page);

    await page.getByRole("button", { name: /^Notifications/ }).click();
    await page.getByRole("dialog", { name: "Notifications" }).getByRole("listitem").first().waitFor();
    await expectAccessible(page);
  });
});

describe.skipIf(!inboxBuilt)("the notifications panel and the keyboard", () => {
  const bell = (page: Page) => page.getByRole("button", { name: /^Notifications/ });
  const panel = (page: Page) => page.getByRole("dialog", { name: "Notifications" });

  async function openPanel(page: Page): Promise<void> {
    await bell(page).click();
    await panel(page).getByRole("listitem").first().waitFor();
  }

  const focusIsOnBell = (page: Page) => bell(page).evaluate((element) => element === document.activeElement);

  test.for([
    ["Escape", (page: Page) => page.keyboard.press("Escape")],
    ["the × button", (page: Page) => panel(page).getByRole("button", { name: "Close notifications" }).click()],
    ["choosing a notification", (page: Page) => panel(page).getByRole("listitem").first().getByRole("button").click()],
  ] as const)("closing it by %s gives the focus back to the bell", async ([, close], { page, fake }) => {
    await signIn(page, fake, SEED_USERS.admin);
    await openInbox(page);
    await openPanel(page);
    await close(page);
    await panel(page).waitFor({ state: "detached" });
    await expect.poll(() => focusIsOnBell(page)).toBe(true);
  });

  test("its controls show the keyboard focus", async ({ page, fake }) => {
    await signIn(page, fake, SEED_USERS.admin);
    await openInbox(page);
    await openPanel(page);
    const look = (name: string | RegExp, within = panel(page)) =>
      within
        .getByRole("button", { name })
        .first()
        .evaluate((element) => {
          const style = getComputedStyle(element);
          return `${style.outlineStyle} ${style.outlineWidth} ${style.outlineColor} | ${style.boxShadow} | ${style.borderColor}`;
        });
    for (const control of ["Mark all as read", /·/]) {
      const target = panel(page).getByRole("button", { name: control }).first();
      const unfocused = await look(control);
      // Keyboard focus: the focus is moved there by Tab from the control before.
      await target.evaluate((element) => {
        const all = Array.from(element.closest('[role="dialog"]')!.querySelectorAll<HTMLElement>("button, input"));
        all[all.indexOf(element as HTMLElement) - 1]!.focus();
      });
      await page.keyboard.press("Tab");
      await expect.poll(() => target.evaluate((element) => element === document.activeElement)).toBe(true);
      expect(await look(control), `${String(control)} looks different with keyboard focus`).not.toBe(unfocused);
    }
  });
});

describe.skipIf(!inboxBuilt)("focused ticket rows and the sticky headings", () => {
  test.for([1440, 600])("at %i px, Tab and Shift+Tab through 60 rows keep every focused row fully visible", async (width, { page, fake }) => {
    // Tickets spread over several months, so that month headings stick while the rows pass.
    fake.state.reset({ tickets: 80 });
    const start = Date.parse("2026-11-30T12:00:00Z");
    fake.state.data.tickets.forEach((ticket, index) => {
      ticket.updated_at = new Date(start - index * 4 * 86_400_000).toISOString();
    });
    await page.setViewportSize({ width, height: 700 });
    await signIn(page, fake, SEED_USERS.admin);
    await openInbox(page, "view=all&status=any");
    // The rows are drawn in steps: the list is busy until all of them are there.
    await page.locator("[data-list-scroll][aria-busy=false]").waitFor({ timeout: 15_000 });
    // The second page comes when the end of the list is near.
    await page.locator("[data-list-scroll]").evaluate((area) => area.scrollTo({ top: area.scrollHeight }));
    await expect.poll(() => rows(page).count(), { timeout: 15_000 }).toBeGreaterThanOrEqual(60);
    await page.locator("[data-list-scroll]").evaluate((area) => area.scrollTo({ top: 0 }));
    expect(await page.locator("[data-month]").count()).toBeGreaterThan(3);
    const count = 60;

    /**
     * The part of the focused row, or of the row's control that has the focus (check box, menu button),
     * hidden under a sticky heading or outside the scroll area, in pixels.
     */
    const hiddenPart = () =>
      page.evaluate(() => {
        const focused = document.activeElement as HTMLElement;
        const frame = focused.closest("[data-row-frame]");
        const row = focused.hasAttribute("data-ticket-row") ? focused : frame?.querySelector<HTMLElement>("[data-ticket-row]");
        if (!row) return { row: false, onRow: false, hidden: 0 };
        const area = row.closest("[data-list-scroll]")!.getBoundingClientRect();
        const box = focused.getBoundingClientRect();
        // The headings stuck at the top of the area, one below the other: what lies under them is hidden.
        const stuck = Array.from(document.querySelectorAll<HTMLElement>("[data-list-scroll] .sticky"))
          .map((sticky) => sticky.getBoundingClientRect())
          .filter((s) => s.height > 0)
          .sort((a, b) => a.top - b.top);
        let top = area.top;
        for (const s of stuck) if (s.top <= top + 1 && s.bottom > top) top = s.bottom;
        return { row: true, onRow: row === focused, hidden: Math.max(0, top - box.top) + Math.max(0, box.bottom - area.bottom) };
      });

    /** Presses the key until the next row itself has the focus, checking every stop on the way (a row's controls). */
    const toNextRow = async (key: string, label: string) => {
      for (let stop = 0; stop < 3; stop += 1) {
        await page.keyboard.press(key);
        const seen = await hiddenPart();
        expect(seen.row, `${label} lands in a row`).toBe(true);
        expect(seen.hidden, `${label}`).toBeLessThanOrEqual(1);
        if (seen.onRow) return;
      }
      expect.fail(`${label} does not reach the next row`);
    };

    await rows(page).first().focus();
    for (let index = 1; index < count; index += 1) await toNextRow("Tab", `row ${index} after Tab`);
    for (let index = count - 2; index >= 0; index -= 1) await toNextRow("Shift+Tab", `row ${index} after Shift+Tab`);
  });
});

describe.skipIf(!inboxBuilt)("a toast that closes", () => {
  test("plays its exit animation before it leaves", async ({ page, fake }) => {
    await signIn(page, fake, SEED_USERS.admin);
    await page.route(/\/api\/v1\/tickets\?/, (route) =>
      route.fulfill({ status: 500, contentType: "application/problem+json", body: JSON.stringify({ type: "about:blank", title: "Server error", status: 500, code: "internal" }) }),
    );
    await openApp(page, "/?view=all");
    const toast = page.getByRole("alert").filter({ hasText: "The server is temporarily unavailable." });
    await toast.waitFor({ timeout: 30_000 });
    // Recorded as it happens: the toast's element closed, with the exit animation running.
    await page.evaluate(() => {
      const seen: string[] = [];
      (window as unknown as { __closed: string[] }).__closed = seen;
      new MutationObserver((changes) => {
        for (const change of changes) {
          const element = change.target as HTMLElement;
          if (change.attributeName === "data-state" && element.dataset.state === "closed") seen.push(getComputedStyle(element).animationName);
        }
      }).observe(document.body, { subtree: true, attributes: true, attributeFilter: ["data-state"] });
    });
    await toast.getByRole("button", { name: "Dismiss notification" }).click();
    await toast.waitFor({ state: "detached" });
    expect(await page.evaluate(() => (window as unknown as { __closed: string[] }).__closed)).toEqual(["toast-out"]);
  });
});
