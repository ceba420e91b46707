// The trash term and the newsletter sender rules in Chromium against the fake server.
import type { Page } from "playwright-core";
import { describe } from "vitest";
import { SEED_USERS } from "../fake-server/src/seed.js";
import { trashSettings } from "../fake-server/src/routes/bulk.js";
import { senderRules } from "../fake-server/src/routes/data-settings.js";
import newsletterTexts from "../../web/src/i18n/texts/newsletter";
import trashTexts from "../../web/src/i18n/texts/trash";
import { expectAccessible } from "./accessibility.js";
import { expect, openApp, screenBuilt, signIn, test } from "./fixtures.js";

/** Polls wait generously: the suite must pass on a heavily loaded machine. */
const settle = { timeout: 15_000 };
const trash = trashTexts.texts.en;
const news = newsletterTexts.texts.en;

async function open(page: Page, path: string, waitFor: (page: Page) => Promise<void>): Promise<void> {
  await openApp(page, path);
  await waitFor(page);
}

describe.skipIf(!screenBuilt("/settings/trash"))("trash settings page", () => {
  test("refuses a term out of range, then saves both values", async ({ page, fake }) => {
    await signIn(page, fake, SEED_USERS.admin);
    await open(page, "/settings/trash", (p) => p.getByLabel(trash.settingsDays!, { exact: true }).waitFor(settle));
    const days = page.getByLabel(trash.settingsDays!, { exact: true });
    await expect.poll(() => days.inputValue(), settle).toBe(String(trashSettings(fake.state).retention_days));
    await expectAccessible(page);

    await days.fill("366");
    await page.getByRole("button", { name: trash.settingsSave!, exact: true }).click();
    await page.getByText(trash.settingsInvalid!, { exact: true }).waitFor(settle);
    await expectAccessible(page);
    expect(trashSettings(fake.state).retention_days).not.toBe(366);

    const before = trashSettings(fake.state).manual_purge;
    await days.fill("45");
    await page.getByLabel(trash.settingsManual!, { exact: true }).setChecked(!before);
    await page.getByRole("button", { name: trash.settingsSave!, exact: true }).click();
    await page.getByText(trash.settingsSaved!, { exact: true }).waitFor(settle);
    expect(trashSettings(fake.state)).toMatchObject({ retention_days: 45, manual_purge: !before });
    await page.reload();
    await expect.poll(() => page.getByLabel(trash.settingsDays!, { exact: true }).inputValue(), settle).toBe("45");
  });
});

describe.skipIf(!screenBuilt("/settings/newsletters"))("newsletter senders page", () => {
  test("a rule is added with its count, a 400 shows under the field, and the rule is removed", async ({ page, fake }) => {
    await signIn(page, fake, SEED_USERS.admin);
    await open(page, "/settings/newsletters", (p) => p.getByLabel(news.pattern!, { exact: true }).waitFor(settle));
    await page.getByText(news.noRules!, { exact: true }).waitFor(settle);
    await expectAccessible(page);

    const field = page.getByLabel(news.pattern!, { exact: true });
    await field.fill("no pattern here");
    await page.getByRole("button", { name: news.addRule!, exact: true }).click();
    await page.getByText(news.patternInvalid!, { exact: true }).waitFor(settle);
    expect(await field.getAttribute("aria-invalid")).toBe("true");
    await expectAccessible(page);

    // The sender of some seeded request: every request ticket of that address moves.
    const sender = fake.state.data.tickets.find((t) => !t.trash && t.newsletter === null && t.last_from)!.last_from!.toLowerCase();
    const moving = fake.state.data.tickets.filter((t) => !t.trash && t.newsletter === null && t.last_from?.toLowerCase() === sender).length;
    await field.fill(`  ${sender}  `);
    await page.getByRole("button", { name: news.addRule!, exact: true }).click();
    const saved = moving === 1 ? `Rule saved, 1 ticket moved` : `Rule saved, ${moving} tickets moved`;
    await page.getByText(saved, { exact: true }).waitFor(settle);
    const list = page.getByRole("list", { name: news.rules! });
    await list.getByText(sender, { exact: true }).waitFor(settle);
    expect(await field.inputValue()).toBe("");
    expect(senderRules(fake.state).map((rule) => [rule.pattern, rule.kind, rule.verdict])).toEqual([[sender, "address", "newsletter"]]);
    await expectAccessible(page);

    await page.getByRole("button", { name: `Remove the rule for ${sender}`, exact: true }).click();
    await page.getByText(news.ruleForgotten!, { exact: true }).waitFor(settle);
    await page.getByText(news.noRules!, { exact: true }).waitFor(settle);
    // Removing moves nothing back.
    expect(fake.state.data.tickets.filter((t) => t.last_from?.toLowerCase() === sender && t.newsletter === null && !t.trash)).toHaveLength(0);
  });
});
