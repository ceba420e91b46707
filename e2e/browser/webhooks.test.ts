// The webhooks settings page in Chromium against the fake server: the secret shown once after create
// and after each replacement, rotations that each act, one armed confirmation per row, the log.
import type { Page } from "playwright-core";
import { describe } from "vitest";
import { SEED_USERS } from "../fake-server/src/seed.js";
import { SEED_AUTOMATION, type WebhookRecord } from "../fake-server/src/seed-automation.js";
import type { RunningFakeServer } from "../fake-server/src/serve.js";
import webhooksTexts from "../../web/src/i18n/texts/webhooks";
import { expect, openApp, requests, screenBuilt, signIn, test } from "./fixtures.js";

/** Polls wait generously: the suite must pass on a heavily loaded machine. */
const settle = { timeout: 15_000 };
const texts = webhooksTexts.texts.en;
const names = SEED_AUTOMATION.webhooks;

async function openWebhooks(page: Page, fake: RunningFakeServer): Promise<void> {
  await signIn(page, fake, SEED_USERS.admin);
  await openApp(page, "/settings/webhooks");
  await page.getByRole("list", { name: texts.title! }).waitFor({ timeout: 15_000 });
}

const row = (page: Page, name: string) => page.locator("[data-webhook]").filter({ has: page.getByText(name, { exact: true }) });
const secretShown = (page: Page) => page.locator("[data-webhook-secret]");
const hooks = (fake: RunningFakeServer) => fake.state.collection<WebhookRecord>("webhooks");

describe.skipIf(!screenBuilt("/settings/webhooks"))("webhooks page", () => {
  test("a new webhook shows its secret once, and never after a reload", async ({ page, fake, control }) => {
    await openWebhooks(page, fake);
    // axe: webhooks list
    await page.getByRole("button", { name: texts.add!, exact: true }).click();
    const form = page.getByRole("form", { name: texts.add! });
    await form.getByLabel(texts.name!, { exact: true }).fill("  Shop  ");
    await form.getByLabel(texts.url!, { exact: true }).fill("https://10.0.0.7/hook");
    await form.getByRole("button", { name: texts.save!, exact: true }).click();
    await expect.poll(() => form.getByText(texts.urlRefused!, { exact: true }).isVisible(), settle).toBe(true);
    await form.getByLabel(texts.url!, { exact: true }).fill("https://shop.example.com/hook");
    await form.getByRole("button", { name: texts.save!, exact: true }).click();

    await secretShown(page).waitFor();
    // axe: secret shown
    const created = hooks(fake).find((w) => w.name === "Shop")!;
    expect(await secretShown(page).innerText()).toBe(created.secret);
    await expect.poll(() => row(page, "Shop").count(), settle).toBe(1);
    const posts = (await requests(control, "/api/v1/webhooks")).filter((r) => r.method === "POST" && r.status === 201);
    expect(JSON.parse(posts[0]!.body)).toEqual({ name: "Shop", url: "https://shop.example.com/hook", enabled: true });

    await page.reload();
    await page.getByRole("list", { name: texts.title! }).waitFor({ timeout: 15_000 });
    await row(page, "Shop").waitFor();
    expect(await secretShown(page).count()).toBe(0);
    expect(await page.content()).not.toContain(created.secret);
    for (const r of (await requests(control, "/api/v1/webhooks")).filter((x) => x.method === "GET")) expect(r.path).not.toContain("secret");
  });

  test("two replacements send two keys and show two different secrets", async ({ page, fake, control }) => {
    await openWebhooks(page, fake);
    const line = row(page, names.orders);
    const secrets: string[] = [];
    for (let round = 0; round < 2; round++) {
      await line.getByRole("button", { name: texts.newSecret!, exact: true }).click();
      await line.getByRole("button", { name: texts.confirmSecret!, exact: true }).click();
      await secretShown(page).waitFor();
      secrets.push(await secretShown(page).innerText());
      expect(secrets.at(-1)).toBe(hooks(fake).find((w) => w.name === names.orders)!.secret);
      await page.getByRole("button", { name: texts.secretDone!, exact: true }).click();
      await expect.poll(() => secretShown(page).count(), settle).toBe(0);
    }
    expect(secrets[0]).not.toBe(secrets[1]);
    const rotations = (await requests(control, "/api/v1/webhooks")).filter((r) => r.method === "POST" && r.path.endsWith("/secret"));
    expect(rotations).toHaveLength(2);
    expect(rotations[0]!.headers["idempotency-key"]).not.toBe(rotations[1]!.headers["idempotency-key"]);
    expect(rotations.map((r) => r.headers["if-match"])).toEqual(['"1"', '"1"']);
  });

  test("arming New secret and then pressing Delete leaves only Delete armed", async ({ page, fake, control }) => {
    await openWebhooks(page, fake);
    const line = row(page, names.orders);
    await line.getByRole("button", { name: texts.newSecret!, exact: true }).click();
    await line.getByRole("button", { name: texts.confirmSecret!, exact: true }).waitFor();
    await line.getByRole("button", { name: texts.delete!, exact: true }).click();
    await line.getByRole("button", { name: texts.confirmDelete!, exact: true }).waitFor();
    expect(await line.getByRole("button", { name: texts.confirmSecret!, exact: true }).count()).toBe(0);
    expect(await line.getByRole("button", { name: texts.newSecret!, exact: true }).count()).toBe(1);
    expect((await requests(control, "/api/v1/webhooks")).filter((r) => r.method !== "GET")).toEqual([]);
    await line.getByRole("button", { name: texts.confirmDelete!, exact: true }).click();
    await expect.poll(() => page.getByText(texts.deleted!, { exact: true }).isVisible(), settle).toBe(true);
    await expect.poll(() => row(page, names.orders).count(), settle).toBe(0);
    expect(hooks(fake).some((w) => w.name === names.orders)).toBe(false);
  });

  test("a webhook the server switched off explains why, and the log reads its deliveries", async ({ page, fake }) => {
    await openWebhooks(page, fake);
    const crm = row(page, names.crm);
    expect(await crm.getByText(texts.offFailing!, { exact: true }).isVisible()).toBe(true);
    await crm.getByRole("button", { name: texts.deliveries!, exact: true }).click();
    const log = crm.getByRole("list", { name: texts.deliveries! });
    // axe: delivery log
    await log.waitFor();
    expect(await log.innerText()).toContain(`${texts["status.queued"]}`);
    expect(await log.innerText()).toContain(texts["error.timeout"]);
    await crm.getByRole("button", { name: texts.enable!, exact: true }).click();
    await expect.poll(() => crm.getByText(texts.offFailing!, { exact: true }).count(), settle).toBe(0);
    await expect.poll(async () => (await log.innerText()).includes(texts["status.sending"]!), settle).toBe(true);
    expect(await row(page, names.orders).getByText(texts.failures!.replace("{count}", "2"), { exact: true }).isVisible()).toBe(true);
  });
});
