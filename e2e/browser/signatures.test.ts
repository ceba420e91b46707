// The signatures in Chromium against the fake server: a signature that is only a picture cannot be
// saved, a copy of the fallback is not the fallback, and the own signature on the account page goes
// from none through its creation (If-None-Match) to a stale change (412) and its removal.
import type { Locator, Page } from "playwright-core";
import { describe } from "vitest";
import { SEED_SIGNATURE, SEED_USERS } from "../fake-server/src/seed.js";
import { companySignatures, ownSignature } from "../fake-server/src/routes/signatures.js";
import { webBuildHas } from "../lib/paths.js";
import signaturesTexts from "../../web/src/i18n/texts/signatures";
import signatureTexts from "../../web/src/i18n/texts/signature";
import { expectAccessible } from "./accessibility.js";
import { expect, openApp, requests, screenBuilt, signIn, test } from "./fixtures.js";

/** Polls wait generously: the suite must pass on a heavily loaded machine. */
const settle = { timeout: 15_000 };
const texts = signaturesTexts.texts.en;
const single = signatureTexts.texts.en;
const pageBuilt = screenBuilt("/settings/signatures") && webBuildHas("data-signature-editor");
const cardBuilt = screenBuilt("/account") && webBuildHas("data-single-signature");

async function openSignatures(page: Page): Promise<void> {
  await openApp(page, "/settings/signatures");
  await page.getByRole("heading", { name: texts.title!, exact: true }).waitFor(settle);
}

/**
 * Pastes HTML into a rich-text editor, as a copy from another program would arrive: once the editor
 * holds the focus, the paste goes to the editor itself.
 */
async function pasteHtml(editor: Locator, html: string): Promise<void> {
  await expect.poll(() => editor.evaluate((box) => box === document.activeElement), settle).toBe(true);
  await editor.evaluate((box, markup) => {
    const data = new DataTransfer();
    data.setData("text/html", markup);
    box.dispatchEvent(new ClipboardEvent("paste", { clipboardData: data, bubbles: true, cancelable: true }));
  }, html);
}

const entry = (page: Page, name: string) => page.locator("[data-signature]").filter({ has: page.getByText(name, { exact: true }) });

describe.skipIf(!pageBuilt)("signatures page", () => {
  test("a signature that is only a picture cannot be saved", async ({ page, fake, control }) => {
    await signIn(page, fake, SEED_USERS.admin);
    await openSignatures(page);
    await entry(page, SEED_SIGNATURE.name).waitFor(settle);
    // axe: list with the hint to pick one
    await expectAccessible(page);
    await page.getByRole("button", { name: texts.new!, exact: true }).click();
    const editor = page.locator("[data-signature-editor=new]");
    await editor.getByLabel(texts["form.name"]!, { exact: true }).fill("Logo only");
    const text = editor.getByRole("textbox", { name: texts["form.body"]!, exact: true });
    await text.click();
    await pasteHtml(text, '<p><img src="https://cdn.example/logo.png"></p>');
    // The picture itself once the server handed out its address (a placeholder until then).
    await editor.locator(".mail-editor-image img").waitFor(settle);
    expect(await editor.getByRole("img", { name: "Linked image" }).count()).toBe(1);
    const save = editor.getByRole("button", { name: texts.save!, exact: true });
    expect(await save.isDisabled()).toBe(true);
    await save.click({ force: true });
    // axe: editor of a new signature
    await expectAccessible(page);
    await text.press("End");
    await text.pressSequentially("Northwind");
    await expect.poll(() => save.isEnabled(), settle).toBe(true);
    await save.click();
    await entry(page, "Logo only").waitFor(settle);
    const posts = (await requests(control, "/api/v1/signatures")).filter((r) => r.method === "POST");
    expect(posts.map((r) => r.status)).toEqual([201]);
    expect(JSON.parse(posts[0]!.body).body_text).toContain("Northwind");
  });

  test("a copy of the fallback is neither the fallback nor a default", async ({ page, fake, control }) => {
    await signIn(page, fake, SEED_USERS.admin);
    await openSignatures(page);
    await entry(page, SEED_SIGNATURE.name).click();
    expect(await entry(page, SEED_SIGNATURE.name).innerText()).toContain(texts.fallbackBadge!);
    await page.getByRole("button", { name: texts.duplicate!, exact: true }).click();
    const copyName = `${SEED_SIGNATURE.name} (copy)`;
    await page.getByRole("heading", { name: copyName, exact: true }).waitFor(settle);
    await expect.poll(() => entry(page, copyName).getAttribute("aria-current"), settle).toBe("true");
    expect(await entry(page, copyName).innerText()).not.toContain(texts.fallbackBadge!);
    await page.getByRole("tab", { name: texts["tab.defaults"]!, exact: true }).click();
    // axe: defaults of the copy
    await expectAccessible(page);
    const fallbackBox = page.getByRole("checkbox", { name: texts["form.fallback"]!, exact: true });
    expect(await fallbackBox.isChecked()).toBe(false);
    expect(await page.getByRole("checkbox", { name: "Default in the group Support", exact: true }).isChecked()).toBe(false);

    const stored = companySignatures(fake.state);
    const original = stored.find((s) => s.name === SEED_SIGNATURE.name)!;
    const copy = stored.find((s) => s.name === copyName)!;
    expect([original.fallback, copy.fallback]).toEqual([true, false]);
    expect(copy.groups.every((g) => !g.default)).toBe(true);
    expect(original.groups.some((g) => g.default)).toBe(true);
    const posts = (await requests(control, "/api/v1/signatures")).filter((r) => r.method === "POST");
    expect(posts).toHaveLength(1);
  });
});

describe.skipIf(!cardBuilt)("own signature on the account page", () => {
  test("from none through its creation to a change made stale elsewhere, then removed", async ({ page, fake, control }) => {
    await signIn(page, fake, SEED_USERS.agent);
    await openApp(page, "/account");
    const card = page.locator("[data-slot=card]").filter({ has: page.getByText(single["own.title"]!, { exact: true }) });
    const text = card.getByRole("textbox", { name: single.field!, exact: true });
    await text.waitFor(settle);
    // The own signature and the own text blocks close the page, in this order.
    await page.getByText("My text blocks", { exact: true }).waitFor(settle);
    const titles = await page.locator("[data-slot=card-title]").allInnerTexts();
    expect(titles.slice(-2)).toEqual([single["own.title"], "My text blocks"]);
    const reads = (await requests(control, "/api/v1/me/signature")).filter((r) => r.method === "GET");
    expect(reads.map((r) => r.status)).toContain(404);
    expect(await card.getByRole("button", { name: single.remove!, exact: true }).count()).toBe(0);
    await expectAccessible(page); // own signature card, empty

    await text.click();
    await text.pressSequentially("Mira from support");
    const save = card.getByRole("button", { name: single.save!, exact: true });
    await save.click();
    await card.getByText(single.saved!, { exact: true }).waitFor(settle);
    await card.getByRole("button", { name: single.remove!, exact: true }).waitFor(settle);
    const agent = fake.state.userByEmail(SEED_USERS.agent)!;
    expect(ownSignature(fake.state, agent.id)).toMatchObject({ version: 1, body_text: "Mira from support" });

    // Someone else changes it meanwhile.
    ownSignature(fake.state, agent.id)!.version = 7;
    await text.press("End");
    await text.pressSequentially(", Berlin");
    await save.click();
    await card.getByText(single["error.stale"]!, { exact: true }).waitFor(settle);
    const puts = (await requests(control, "/api/v1/me/signature")).filter((r) => r.method === "PUT");
    expect(puts.map((r) => [r.status, r.headers["if-none-match"] ?? null, r.headers["if-match"] ?? null])).toEqual([
      [201, "*", null],
      [412, null, '"1"'],
    ]);
    expect(ownSignature(fake.state, agent.id)!.body_text).toBe("Mira from support");

    await page.reload();
    await text.waitFor(settle);
    await expect.poll(() => text.innerText(), settle).toContain("Mira from support");
    await card.getByRole("button", { name: single.remove!, exact: true }).click();
    await expect.poll(() => card.getByRole("button", { name: single.remove!, exact: true }).count(), settle).toBe(0);
    expect(ownSignature(fake.state, agent.id)).toBeUndefined();
    const deletes = (await requests(control, "/api/v1/me/signature")).filter((r) => r.method === "DELETE");
    expect(deletes.map((r) => [r.status, r.headers["if-match"]])).toEqual([[204, '"7"']]);
    expect((await text.innerText()).trim()).toBe("");
  });
});
