// The composer's text blocks and templates in Chromium against the fake server: a block goes in at
// the caret of the text area and at the caret of the framed editor, filled from the reply's variables.
import type { Locator, Page } from "playwright-core";
import { describe } from "vitest";
import type { Ticket } from "../fake-server/src/data.js";
import type { ReplyRecord } from "../fake-server/src/routes/replies.js";
import { companySignatures } from "../fake-server/src/routes/signatures.js";
import { SEED_SIGNATURE, SEED_USERS } from "../fake-server/src/seed.js";
import { SEED_TEMPLATES } from "../fake-server/src/seed-templates.js";
import type { RunningFakeServer } from "../fake-server/src/serve.js";
import mailFormatTexts from "../../web/src/i18n/texts/mailFormat";
import readerTexts from "../../web/src/i18n/texts/reader";
import signaturesTexts from "../../web/src/i18n/texts/signatures";
import replyTexts from "../../web/src/i18n/texts/reply";
import templatesTexts from "../../web/src/i18n/texts/templates";
import textBlocksTexts from "../../web/src/i18n/texts/textBlocks";
import { expect, openApp, requests, screenBuilt, signIn, test } from "./fixtures.js";

const settle = { timeout: 15_000 };
const reply = replyTexts.texts.en;
const blocks = textBlocksTexts.texts.en;
const signatureTexts = signaturesTexts.texts.en;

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

/** Chooses an entry of the composer's signature menu. */
async function signatureAction(composer: Locator, action: string): Promise<void> {
  await composer.getByRole("button", { name: signatureTexts.pickerLabel!, exact: true }).click();
  await composer.getByRole("button", { name: action, exact: true }).click();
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

describe.skipIf(!screenBuilt("/settings/templates"))("signatures in the composer", () => {
  test("opening the signature for editing and protecting it again gives the text back", async ({ page, fake }) => {
    const ticket = pickTicket(fake);
    await signIn(page, fake, SEED_USERS.agent);
    await openComposer(page, ticket);
    await choose(page, mailFormatTexts.texts.en.label!, mailFormatTexts.texts.en.text!);
    const area = page.locator("[data-ticket-composer] textarea");
    await area.waitFor(settle);
    await area.fill("Thanks for writing.");
    const preview = page.locator("[data-signature-preview]");
    const composer = page.locator("[data-ticket-composer]");
    const menu = (action: string) => signatureAction(composer, action);
    // The agent has no signature of their own: the company's is picked.
    await menu(SEED_SIGNATURE.name);
    await preview.waitFor(settle);
    await menu(signatureTexts["menu.open"]!);
    await expect.poll(() => area.inputValue(), settle).toMatch(/^Thanks for writing\.\n\nKind regards\n\n.+, Northwind support$/);
    expect(await preview.count()).toBe(0);
    await menu(signatureTexts["menu.protect"]!);
    await expect.poll(() => area.inputValue(), settle).toBe("Thanks for writing.");
    await preview.waitFor(settle);
  });
});

describe.skipIf(!screenBuilt("/settings/templates"))("signatures in the framed composer", () => {
  test("a signature the editor wrote back is still taken out when protected again, and goes out once", async ({ page, fake }) => {
    // Markup the editor writes in its own way: a link gains attributes, bold becomes strong.
    const stored = companySignatures(fake.state).find((entry) => entry.name === SEED_SIGNATURE.name)!;
    stored.body_html = `<p>Kind regards</p><p><b>{{agent.name}}</b>, <a title="Shop" href="https://northwind.example/">Northwind support</a></p>`;
    const ticket = pickTicket(fake);
    await signIn(page, fake, SEED_USERS.agent);
    await openComposer(page, ticket);
    await choose(page, mailFormatTexts.texts.en.label!, mailFormatTexts.texts.en.html!);
    const editor = page.getByRole("textbox", { name: reply.field!, exact: true });
    await expect.poll(() => editor.getAttribute("contenteditable"), settle).toBe("true");
    const body = editor.locator('[data-mail-region="replyBody"]');
    await body.click();
    await page.keyboard.type("Thanks for writing.");
    const composer = page.locator("[data-ticket-composer]");
    const preview = page.locator("[data-signature-preview]");
    const menu = (action: string) => signatureAction(composer, action);
    await menu(SEED_SIGNATURE.name);
    await preview.waitFor(settle);
    await menu(signatureTexts["menu.open"]!);
    await expect.poll(() => body.innerText(), settle).toContain("Northwind support");
    // A word typed into the answer: the editor hands back the whole answer, signature included, as it writes it.
    await body.getByText("Thanks for writing.", { exact: true }).click();
    await page.keyboard.press("Home");
    await page.keyboard.type("Hello. ");
    await expect.poll(() => body.innerText(), settle).toContain("Hello. Thanks for writing.");
    await menu(signatureTexts["menu.protect"]!);
    await preview.waitFor(settle);
    await expect.poll(() => body.innerText(), settle).not.toContain("Northwind support");
    expect((await body.innerText()).trim()).toBe("Hello. Thanks for writing.");

    await composer.getByRole("button", { name: reply.send!, exact: true }).click();
    await expect.poll(() => fake.state.collection<ReplyRecord>("replies").filter((r) => r.ticket_id === ticket.id).length, settle).toBe(1);
    const sent = fake.state.collection<ReplyRecord>("replies").find((r) => r.ticket_id === ticket.id)!.body;
    expect(sent.signature).toBe("placed");
    expect(String(sent.body_html).split("Northwind support").length - 1).toBe(1);
    expect(String(sent.body_html)).toContain("Hello. Thanks for writing.");
  });
});

describe.skipIf(!screenBuilt("/account"))("own text blocks on the account page", () => {
  test("lists the person's own blocks only, and a new one is their own", async ({ page, fake, control }) => {
    await signIn(page, fake, SEED_USERS.agent);
    await openApp(page, "/account");
    const card = page.locator('[data-text-blocks="own"]');
    await card.getByText(SEED_TEMPLATES.blocks.shipping, { exact: true }).waitFor(settle);
    expect(await card.getByText(SEED_TEMPLATES.blocks.returns, { exact: true }).count()).toBe(0);
    await card.getByRole("button", { name: blocks.new!, exact: true }).click();
    await card.getByLabel(blocks.name!, { exact: true }).fill("Callback");
    await card.getByLabel(blocks.category!, { exact: true }).fill("Phone");
    await card.getByRole("textbox", { name: blocks.text!, exact: true }).click();
    await page.keyboard.type("I will call you back today.");
    await card.getByRole("button", { name: blocks.save!, exact: true }).click();
    await card.getByText("Callback", { exact: true }).waitFor(settle);
    const posts = (await requests(control, "/api/v1/text-blocks")).filter((r) => r.method === "POST");
    expect(JSON.parse(posts[0]!.body)).toMatchObject({ name: "Callback", category: "Phone", shared: false });
  });
});
