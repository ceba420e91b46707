// The composer's text blocks and templates in Chromium against the fake server: a block goes in at
// the caret of the text area and at the caret of the framed editor, filled from the reply's variables.
import type { Page } from "playwright-core";
import { describe } from "vitest";
import type { Ticket } from "../fake-server/src/data.js";
import { SEED_USERS } from "../fake-server/src/seed.js";
import { SEED_TEMPLATES } from "../fake-server/src/seed-templates.js";
import type { RunningFakeServer } from "../fake-server/src/serve.js";
import mailFormatTexts from "../../web/src/i18n/texts/mailFormat";
import readerTexts from "../../web/src/i18n/texts/reader";
import replyTexts from "../../web/src/i18n/texts/reply";
import templatesTexts from "../../web/src/i18n/texts/templates";
import textBlocksTexts from "../../web/src/i18n/texts/textBlocks";
import { expect, openApp, screenBuilt, signIn, test } from "./fixtures.js";

const settle = { timeout: 15_000 };
const reply = replyTexts.texts.en;
const blocks = textBlocksTexts.texts.en;

function pickTicket(fake: RunningFakeServer): Ticket {
  const t = fake.state.data.tickets.find((x) => !x.trash && !x.newsletter && x.status === "open");
  if (!t) throw new Error("the seed has no open ticket");
  return t;
}

async function openComposer(page: Page, ticket: Ticket): Promise<void> {
  await openApp(page, `/?view=all&status=any&ticket=${ticket.id}`);
  const reader = page.locator("section[data-reader]");
  await reader.getByRole("heading", { level: 2, name: ticket.subject }).waitFor({ timeout: 20_000 });
  await reader.getByRole("button", { name: readerTexts.texts.en.reply!, exact: true }).click();
  await page.getByRole("textbox", { name: reply.field!, exact: true }).waitFor(settle);
}

async function choose(page: Page, menu: string, option: string): Promise<void> {
  const composer = page.locator("[data-ticket-composer]");
  await composer.getByRole("combobox", { name: menu, exact: true }).click();
  await page.getByRole("option", { name: option, exact: true }).click();
}

async function insertBlock(page: Page, name: string): Promise<void> {
  const composer = page.locator("[data-ticket-composer]");
  await composer.getByRole("button", { name: blocks.insert!, exact: true }).click();
  const panel = composer.getByRole("group", { name: blocks.insert!, exact: true });
  await panel.getByRole("button", { name: new RegExp(`^${name}`) }).click();
  await expect.poll(() => panel.count(), settle).toBe(0);
}

describe.skipIf(!screenBuilt("/settings/templates"))("text blocks in the composer", () => {
  test("a block goes in at the caret of the text area, and of the framed editor", async ({ page, fake }) => {
    const ticket = pickTicket(fake);
    const customer = ticket.contact_email.split("@")[0]!;
    await signIn(page, fake, SEED_USERS.admin);
    await openComposer(page, ticket);

    await choose(page, mailFormatTexts.texts.en.label!, mailFormatTexts.texts.en.text!);
    const area = page.locator("[data-ticket-composer] textarea");
    await area.waitFor(settle);
    await area.fill("Hello world");
    await area.evaluate((element: HTMLTextAreaElement) => element.setSelectionRange(6, 6));
    await insertBlock(page, SEED_TEMPLATES.blocks.thanks);
    await expect.poll(() => area.inputValue(), settle).toBe(`Hello Thank you for your patience, ${customer}.world`);

    await choose(page, templatesTexts.texts.en.choose!, SEED_TEMPLATES.formal.name);
    const editor = page.getByRole("textbox", { name: reply.field!, exact: true });
    await expect.poll(() => editor.getAttribute("contenteditable"), settle).toBe("true");
    const body = editor.locator('[data-mail-region="replyBody"]');
    await expect.poll(() => body.innerText(), settle).toContain("Hello Thank you");
    await body.getByText("Hello Thank you", { exact: false }).click();
    await page.keyboard.press("Home");
    await insertBlock(page, SEED_TEMPLATES.blocks.returns);
    await expect.poll(async () => (await body.innerText()).startsWith("Your return label is attached."), settle).toBe(true);
    expect(await body.innerText()).toContain(`Hello Thank you for your patience, ${customer}.world`);
    expect(await editor.locator('[data-mail-region="templateHeader"]').innerText()).toBe("Dear customer,");
  });
});
