// The reply templates page in Chromium against the fake server: a template created, saved, made
// stale behind the page's back and reloaded; the in-use refusal; the preview frame without any
// permission; the shared text blocks.
import type { Page } from "playwright-core";
import { describe } from "vitest";
import { SEED_USERS } from "../fake-server/src/seed.js";
import { SEED_TEMPLATES, type ReplyTemplateRecord, type TemplateDefaultRecord } from "../fake-server/src/seed-templates.js";
import type { RunningFakeServer } from "../fake-server/src/serve.js";
import templatesTexts from "../../web/src/i18n/texts/templates";
import textBlocksTexts from "../../web/src/i18n/texts/textBlocks";
import { expectAccessible } from "./accessibility.js";
import { expect, openApp, requests, screenBuilt, signIn, test } from "./fixtures.js";

/** Polls wait generously: the suite must pass on a heavily loaded machine. */
const settle = { timeout: 15_000 };
const texts = templatesTexts.texts.en;
const blockTexts = textBlocksTexts.texts.en;

async function openTemplates(page: Page, fake: RunningFakeServer): Promise<void> {
  await signIn(page, fake, SEED_USERS.admin);
  await openApp(page, "/settings/templates");
  await page.getByRole("textbox", { name: texts.body!, exact: true }).waitFor(settle);
}

const saveButton = (page: Page) => page.getByRole("button", { name: texts.save!, exact: true });
const nameField = (page: Page) => page.getByLabel(texts.name!, { exact: true });
const templates = (fake: RunningFakeServer) => fake.state.collection<ReplyTemplateRecord>("replyTemplates");

async function pick(page: Page, menu: string, option: string): Promise<void> {
  await page.getByRole("combobox", { name: menu, exact: true }).click();
  await page.getByRole("option", { name: option, exact: true }).click();
}

describe.skipIf(!screenBuilt("/settings/templates"))("reply templates page", () => {
  test("a template is created, saved, made stale elsewhere and reloaded", async ({ page, fake, control }) => {
    await openTemplates(page, fake);
    await expectAccessible(page);
    await nameField(page).fill("Short reply");
    await saveButton(page).click();
    await expect.poll(() => templates(fake).some((t) => t.name === "Short reply"), settle).toBe(true);
    await expect.poll(() => page.getByRole("combobox", { name: texts.select!, exact: true }).innerText(), settle).toBe("Short reply");
    await expect.poll(() => saveButton(page).isDisabled(), settle).toBe(true);

    const record = templates(fake).find((t) => t.name === "Short reply")!;
    record.name = "Short reply (changed elsewhere)";
    record.version++;

    await nameField(page).fill("Short answer");
    await saveButton(page).click();
    await page.getByText(texts["error.stale"]!, { exact: true }).waitFor(settle);
    expect(await nameField(page).inputValue()).toBe("Short answer");
    await page.getByRole("button", { name: texts.reload!, exact: true }).click();
    await expect.poll(() => nameField(page).inputValue(), settle).toBe("Short reply (changed elsewhere)");
    expect(await page.getByText(texts["error.stale"]!, { exact: true }).count()).toBe(0);
    expect(await saveButton(page).isDisabled()).toBe(true);

    const puts = (await requests(control, "/api/v1/reply-templates")).filter((r) => r.method === "PUT");
    expect(puts.map((r) => [r.headers["if-match"], r.status])).toEqual([['"1"', 412]]);
  });

  test("opening a template, or typing into it and taking it back, is no change", async ({ page, fake }) => {
    await openTemplates(page, fake);
    await pick(page, texts.select!, SEED_TEMPLATES.friendly.name);
    await expect.poll(() => nameField(page).inputValue(), settle).toBe(SEED_TEMPLATES.friendly.name);
    expect(await saveButton(page).isDisabled()).toBe(true);
    expect(await page.getByRole("button", { name: texts.reset!, exact: true }).count()).toBe(0);
    const content = page.getByRole("textbox", { name: texts.body!, exact: true });
    await content.getByText("Best regards", { exact: false }).click();
    await page.keyboard.press("End");
    await page.keyboard.press("Enter");
    await page.keyboard.type("x");
    await expect.poll(() => saveButton(page).isEnabled(), settle).toBe(true);
    expect(await page.getByText(texts.unsaved!, { exact: true }).isVisible()).toBe(true);
    await page.keyboard.press("Backspace");
    await page.keyboard.press("Backspace");
    await expect.poll(() => saveButton(page).isDisabled(), settle).toBe(true);
    expect(await page.getByText(texts.unsaved!, { exact: true }).count()).toBe(0);
  });

  test("deleting a template that is still a default shows why it stays", async ({ page, fake }) => {
    fake.state.collection<TemplateDefaultRecord>("replyTemplateDefaults").push({ scope: "global", target_id: null, template_id: SEED_TEMPLATES.friendly.id, version: 1 });
    await openTemplates(page, fake);
    await expect.poll(() => page.getByRole("combobox", { name: texts.defaultFor!.replace("{name}", texts.global!), exact: true }).innerText(), settle).toBe(
      SEED_TEMPLATES.friendly.name,
    );
    await pick(page, texts.select!, SEED_TEMPLATES.friendly.name);
    await expect.poll(() => nameField(page).inputValue(), settle).toBe(SEED_TEMPLATES.friendly.name);
    await page.getByRole("button", { name: texts.delete!, exact: true }).click();
    const confirm = page.getByRole("group", { name: texts.delete!, exact: true });
    await confirm.getByRole("button", { name: texts.delete!, exact: true }).click();
    await page.getByText(texts["error.inUse"]!, { exact: true }).waitFor(settle);
    expect(templates(fake).some((t) => t.id === SEED_TEMPLATES.friendly.id)).toBe(true);
  });

  test("the preview frame has a bare sandbox and a script inside it does not run", async ({ page, fake, violations }) => {
    const messages: string[] = [];
    page.on("console", (message) => messages.push(message.text()));
    await openTemplates(page, fake);
    await page.getByRole("button", { name: texts["view.html"]!, exact: true }).click();
    const html = page.getByRole("textbox", { name: texts.html!, exact: true });
    await html.fill('<p>Hello</p><p>{{reply.body}}</p><script>console.log("template-script-ran")</script>');
    await page.getByRole("button", { name: texts["view.preview"]!, exact: true }).click();
    const frame = page.locator("iframe[data-template-preview]");
    await frame.waitFor(settle);
    expect(await frame.getAttribute("sandbox")).toBe("");
    expect(await frame.getAttribute("referrerpolicy")).toBe("no-referrer");
    await expect.poll(async () => (await page.frameLocator("iframe[data-template-preview]").locator("body").innerText()).includes("Hello"), settle).toBe(true);
    // A script that slipped past the cleaning would still have no permission to run.
    await frame.evaluate((element: HTMLIFrameElement) => {
      element.srcdoc = '<!doctype html><p>raw</p><script>console.log("template-script-ran")</script>';
    });
    await expect.poll(async () => (await page.frameLocator("iframe[data-template-preview]").locator("body").innerText()).includes("raw"), settle).toBe(true);
    expect(messages.filter((text) => text.includes("template-script-ran"))).toEqual([]);
    // Provoked on purpose: Chromium reports the handler attribute even where it only parses it (in the
    // cleaner's inert documents), and the frame reports the script that its sandbox kept from running.
    const provoked = (text: string) => /inline event handler|script-src-attr|script-src-elem blocked inline|sandboxed/.test(text);
    const kept = violations.filter((v) => !provoked(v.text));
    violations.length = 0;
    violations.push(...kept);
    await page.evaluate(() => {
      const w = window as unknown as { __cspViolations: string[] };
      w.__cspViolations = w.__cspViolations.filter((text) => !/script-src-attr|script-src-elem blocked inline/.test(text));
    });
  });

  test("the shared text blocks are listed and a new shared block is saved", async ({ page, fake, control }) => {
    await openTemplates(page, fake);
    const list = page.locator('[data-text-blocks="shared"]');
    await list.getByText(SEED_TEMPLATES.blocks.thanks, { exact: true }).waitFor(settle);
    await list.getByRole("button", { name: blockTexts.new!, exact: true }).click();
    await list.getByLabel(blockTexts.name!, { exact: true }).fill("Holiday hours");
    await list.getByRole("textbox", { name: blockTexts.text!, exact: true }).click();
    await page.keyboard.type("We are closed on public holidays.");
    await list.getByRole("button", { name: blockTexts.save!, exact: true }).click();
    await list.getByText("Holiday hours", { exact: true }).waitFor(settle);
    const posts = (await requests(control, "/api/v1/text-blocks")).filter((r) => r.method === "POST");
    expect(JSON.parse(posts[0]!.body)).toEqual({
      name: "Holiday hours",
      category: null,
      body_html: "<p>We are closed on public holidays.</p>",
      body_text: "We are closed on public holidays.",
      shared: true,
    });
    await expectAccessible(page);
  });
});
