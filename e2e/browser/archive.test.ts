// The archive page in Chromium against the fake server: one request after quick typing, paging,
// the until date excluding its day, the auditor without Restore, the EML download, and a restore
// whose toast opens the ticket (a second restore names the same ticket).
import type { Page } from "playwright-core";
import { describe } from "vitest";
import { archiveMessages } from "../fake-server/src/routes/archive.js";
import { SEED_USERS } from "../fake-server/src/seed.js";
import type { RunningFakeServer } from "../fake-server/src/serve.js";
import archiveTexts from "../../web/src/i18n/texts/archive";
import { expectAccessible } from "./accessibility.js";
import { expect, openApp, requests, screenBuilt, signIn, test } from "./fixtures.js";

/** Polls wait generously: the suite must pass on a heavily loaded machine. */
const settle = { timeout: 15_000 };
const ar = archiveTexts.texts.en;

async function openArchive(page: Page, fake: RunningFakeServer, who: string = SEED_USERS.admin): Promise<void> {
  await signIn(page, fake, who);
  await openApp(page, "/settings/archive");
  await page.getByRole("heading", { name: ar.title!, exact: true }).waitFor(settle);
}

const rows = (page: Page) => page.getByRole("main").getByRole("listitem").getByRole("button");
const toastText = (page: Page, text: string | RegExp) => page.getByRole("region", { name: "Notifications" }).getByText(text);
const preview = (page: Page) => page.getByRole("region", { name: ar.preview!, exact: true });

/** "YYYY-MM-DD" of a time stamp in the page's zone (Europe/Berlin). */
function berlinDay(at: string): string {
  return new Intl.DateTimeFormat("en-CA", { timeZone: "Europe/Berlin", year: "numeric", month: "2-digit", day: "2-digit" }).format(new Date(at));
}

describe.skipIf(!screenBuilt("/settings/archive"))("archive page", () => {
  test("sends one request after quick typing, pages on, and leaves out the until day", async ({ page, fake, control }) => {
    const all = archiveMessages(fake.state);
    await page.clock.install();
    await openArchive(page, fake);
    await expect.poll(() => rows(page).count(), settle).toBe(20);
    await page.getByRole("button", { name: ar.more!, exact: true }).click();
    await expect.poll(() => rows(page).count(), settle).toBe(all.length);
    expect(await page.getByRole("button", { name: ar.more!, exact: true }).count()).toBe(0);
    await expectAccessible(page);

    // Time stands still while typing: only the pause after the last key lets the search go.
    await control.delete("/__test/requests");
    await page.clock.pauseAt(Date.now() + 60_000);
    await page.getByLabel(ar.search!, { exact: true }).pressSequentially("kettle");
    await page.clock.runFor(299);
    expect((await requests(control, "/api/v1/archive/messages")).filter((r) => r.query.includes("q="))).toEqual([]);
    await page.clock.runFor(1);
    await page.clock.resume();
    const kettles = all.filter((m) => m.subject.includes("kettle"));
    await expect.poll(() => rows(page).count(), settle).toBe(kettles.length);
    const searches = (await requests(control, "/api/v1/archive/messages")).filter((r) => r.query.includes("q="));
    expect(searches.map((r) => new URLSearchParams(r.query).get("q"))).toEqual(["kettle"]);

    // Until the newest kettle's day: that message is left out.
    const newest = kettles[0]!;
    await page.getByLabel(ar.until!, { exact: true }).fill(berlinDay(newest.date));
    await expect.poll(() => rows(page).count(), settle).toBe(kettles.filter((m) => berlinDay(m.date) < berlinDay(newest.date)).length);
    expect(await rows(page).filter({ hasText: newest.subject }).count()).toBe(0);
    await page.getByRole("button", { name: ar.resetDates!, exact: true }).click();
    await expect.poll(() => rows(page).count(), settle).toBe(kettles.length);
    await page.getByText(ar.anyDate!, { exact: true }).waitFor(settle);
  });

  test("lets the auditor search, preview and download, but not restore", async ({ page, fake }) => {
    const first = [...archiveMessages(fake.state)].sort((a, b) => Date.parse(b.date) - Date.parse(a.date))[0]!;
    await openArchive(page, fake, SEED_USERS.auditor);
    await rows(page).first().click();
    await preview(page).getByRole("heading", { name: first.subject, exact: true }).waitFor(settle);
    await preview(page).getByRole("button", { name: ar.source!, exact: true }).click();
    await preview(page).getByText(new RegExp(`Message-ID: <${first.id}@`)).first().waitFor(settle);
    const downloading = page.waitForEvent("download");
    await preview(page).getByRole("button", { name: ar.download!, exact: true }).click();
    const file = await downloading;
    expect(file.suggestedFilename()).toBe(`${first.id}.eml`);
    expect(await preview(page).getByRole("button", { name: ar.restore!, exact: true }).count()).toBe(0);
    await expectAccessible(page);
  });

  test("restores into a ticket whose toast opens it, and names the same ticket the second time", async ({ page, fake }) => {
    const first = [...archiveMessages(fake.state)].sort((a, b) => Date.parse(b.date) - Date.parse(a.date))[0]!;
    await openArchive(page, fake);
    await rows(page).first().click();
    await preview(page).getByRole("heading", { name: first.subject, exact: true }).waitFor(settle);
    await preview(page).getByRole("button", { name: ar.restore!, exact: true }).click();
    await expect.poll(() => first.restored !== null, settle).toBe(true);
    const { number, id } = first.restored!;
    await toastText(page, `Opened ticket #${number}`).waitFor(settle);
    await preview(page).getByRole("button", { name: ar.restore!, exact: true }).click();
    await toastText(page, `Message was already restored to ticket #${number}`).waitFor(settle);
    expect(fake.state.data.tickets.filter((t) => t.id === id)).toHaveLength(1);

    await page.getByRole("region", { name: "Notifications" }).getByRole("link", { name: ar.openTicket!, exact: true }).first().click();
    await expect.poll(() => new URL(page.url()).pathname, settle).toBe("/");
    await expect.poll(() => new URL(page.url()).searchParams.get("ticket"), settle).toBe(id);
    expect(new URL(page.url()).searchParams.get("view")).toBe("all");
    await page.locator("section[data-reader]").getByRole("heading", { level: 2, name: first.subject }).waitFor({ timeout: 20_000 });
  });
});
