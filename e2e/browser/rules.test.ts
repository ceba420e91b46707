// The rules settings page in Chromium against the fake server: a new rule saved disabled, the limit of
// switched-on rules, moving, switching a rule the editor cannot show, a dry run that pages, the journal.
import type { Page } from "playwright-core";
import { describe } from "vitest";
import { SEED_USERS } from "../fake-server/src/seed.js";
import { SEED_AUTOMATION, type RuleRecord } from "../fake-server/src/seed-automation.js";
import { dryRunCandidates } from "../fake-server/src/routes/automation.js";
import type { RunningFakeServer } from "../fake-server/src/serve.js";
import rulesTexts from "../../web/src/i18n/texts/rules";
import { expect, openApp, requests, screenBuilt, signIn, test, type LoggedRequest } from "./fixtures.js";

/** Polls wait generously: the suite must pass on a heavily loaded machine. */
const settle = { timeout: 15_000 };
const texts = rulesTexts.texts.en;
const names = SEED_AUTOMATION.rules;
const fill = (text: string, args: Record<string, string | number>) => text.replace(/\{(\w+)\}/g, (_, name: string) => String(args[name]));

async function openRules(page: Page, fake: RunningFakeServer): Promise<void> {
  await signIn(page, fake, SEED_USERS.admin);
  await openApp(page, "/settings/rules");
  await page.getByRole("list", { name: texts.title! }).waitFor({ timeout: 15_000 });
}

const row = (page: Page, name: string) => page.locator("[data-rule]").filter({ has: page.getByText(name, { exact: true }) });

async function choose(page: Page, menu: string, option: string): Promise<void> {
  await page.getByRole("combobox", { name: menu, exact: true }).click();
  await page.getByRole("option", { name: option, exact: true }).click();
}

function sent(log: LoggedRequest[], method: string, path: RegExp): LoggedRequest[] {
  return log.filter((r) => r.method === method && path.test(r.path));
}

function rules(fake: RunningFakeServer): RuleRecord[] {
  return fake.state.collection<RuleRecord>("rules");
}

describe.skipIf(!screenBuilt("/settings/rules"))("rules page", () => {
  test("checks from the first submit on and saves a new rule disabled with its toast", async ({ page, fake, control }) => {
    await openRules(page, fake);
    // axe: rules list
    await page.getByRole("button", { name: texts.add!, exact: true }).click();
    const editor = page.getByRole("form", { name: texts.newTitle! });
    // axe: editor open
    await editor.getByRole("button", { name: texts.save!, exact: true }).click();
    await expect.poll(() => editor.getByText(texts.nameRequired!, { exact: true }).isVisible(), settle).toBe(true);
    expect(await editor.getByText(texts.valueRequired!, { exact: true }).count()).toBe(2);
    await editor.getByLabel(texts.name!, { exact: true }).fill("Shop orders");
    await editor.getByRole("textbox", { name: texts.value!, exact: true }).fill("shop.example.com");
    await editor.getByRole("textbox", { name: fill(texts.actionValue!, { number: 1 }) }).fill("shop");
    // The checks follow every change once the form was submitted.
    await expect.poll(() => editor.getByRole("alert").count(), settle).toBe(0);
    expect(sent(await requests(control, "/api/v1/rules"), "POST", /^\/api\/v1\/rules$/)).toHaveLength(0);
    await editor.getByRole("button", { name: texts.save!, exact: true }).click();

    await expect.poll(() => page.getByText(texts.createdDisabled!, { exact: true }).isVisible(), settle).toBe(true);
    await expect.poll(() => row(page, "Shop orders").count(), settle).toBe(1);
    const posts = sent(await requests(control, "/api/v1/rules"), "POST", /^\/api\/v1\/rules$/);
    expect(posts).toHaveLength(1);
    expect(JSON.parse(posts[0]!.body)).toEqual({
      name: "Shop orders",
      trigger: "opened",
      conditions: { all: [{ field: "from_domain", op: "ends_with", value: "shop.example.com" }] },
      actions: [{ type: "tag", tag: "shop" }],
      enabled: false,
      stop_processing: false,
    });
    expect(posts[0]!.headers["idempotency-key"]).toMatch(/^[0-9a-f-]{36}$/);
    expect(await row(page, "Shop orders").getByRole("checkbox").isChecked()).toBe(false);
  });

  test("switching on past 200 switched-on rules toasts the limit and leaves the rule off", async ({ page, fake, control }) => {
    const list = rules(fake);
    const template = list.find((r) => r.name === names.returns)!;
    const on = list.filter((r) => r.enabled).length;
    for (let n = 0; n < 200 - on; n++) list.push({ ...template, id: crypto.randomUUID(), name: `Filler ${n}` });
    await openRules(page, fake);
    const night = row(page, names.night);
    await night.getByRole("checkbox", { name: fill(texts.enabled!, { name: names.night }) }).click();
    await expect.poll(() => page.getByText(texts.tooMany!, { exact: true }).isVisible(), settle).toBe(true);
    expect(await night.getByRole("checkbox").isChecked()).toBe(false);
    const puts = sent(await requests(control, "/api/v1/rules"), "PUT", /^\/api\/v1\/rules\/[^/]+$/);
    expect(puts.map((r) => r.status)).toEqual([409]);
    expect(puts[0]!.headers["if-match"]).toBe('"1"');
  });

  test("moving swaps a rule with its neighbour and sends every id once", async ({ page, fake, control }) => {
    await openRules(page, fake);
    const before = rules(fake).map((r) => r.id);
    const first = rules(fake)[0]!.name;
    expect(await row(page, first).getByRole("button", { name: fill(texts.up!, { name: first }) }).isDisabled()).toBe(true);
    const last = rules(fake).at(-1)!.name;
    expect(await row(page, last).getByRole("button", { name: fill(texts.down!, { name: last }) }).isDisabled()).toBe(true);

    await row(page, names.vip).getByRole("button", { name: fill(texts.down!, { name: names.vip }) }).click();
    const expected = [...before];
    [expected[1], expected[2]] = [expected[2]!, expected[1]!];
    await expect.poll(() => page.locator("[data-rule]").evaluateAll((nodes) => nodes.map((n) => n.getAttribute("data-rule"))), settle).toEqual(expected);
    const orders = sent(await requests(control, "/api/v1/rules"), "PUT", /^\/api\/v1\/rules\/order$/);
    expect(orders).toHaveLength(1);
    const ids = (JSON.parse(orders[0]!.body) as { ids: string[] }).ids;
    expect(ids).toEqual(expected);
    expect(new Set(ids).size).toBe(before.length);
  });

  test("the same order asked for again after it was changed elsewhere acts again", async ({ page, fake, control }) => {
    await openRules(page, fake);
    const before = rules(fake).map((r) => r.id);
    const expected = [...before];
    [expected[1], expected[2]] = [expected[2]!, expected[1]!];
    const shown = () => page.locator("[data-rule]").evaluateAll((nodes) => nodes.map((n) => n.getAttribute("data-rule")));
    const moveVip = () => row(page, names.vip).getByRole("button", { name: fill(texts.down!, { name: names.vip }) }).click();
    await moveVip();
    await expect.poll(shown, settle).toEqual(expected);
    expect(rules(fake).map((r) => r.id)).toEqual(expected);

    // A colleague puts the old order back; switching another rule refreshes the list.
    const list = rules(fake);
    list.splice(0, list.length, ...before.map((id) => list.find((r) => r.id === id)!));
    await row(page, names.night).getByRole("checkbox", { name: fill(texts.enabled!, { name: names.night }) }).click();
    await expect.poll(shown, settle).toEqual(before);
    await moveVip();
    await expect.poll(() => rules(fake).map((r) => r.id), settle).toEqual(expected);
    await expect.poll(shown, settle).toEqual(expected);
    const orders = sent(await requests(control, "/api/v1/rules"), "PUT", /^\/api\/v1\/rules\/order$/);
    expect(orders.map((r) => JSON.parse(r.body))).toEqual([{ ids: expected }, { ids: expected }]);
    expect(orders[1]!.headers["idempotency-key"]).not.toBe(orders[0]!.headers["idempotency-key"]);
  });

  test("a rule the editor cannot show is switched with its own conditions and actions", async ({ page, fake, control }) => {
    await openRules(page, fake);
    const complex = rules(fake).find((r) => r.name === names.complex)!;
    const { conditions, actions } = structuredClone(complex);
    const line = row(page, names.complex);
    expect(await line.getByText(texts.complex!, { exact: true }).isVisible()).toBe(true);
    expect(await line.getByRole("button", { name: texts.edit!, exact: true }).isDisabled()).toBe(true);
    await line.getByRole("checkbox").click();
    await expect.poll(() => line.getByRole("checkbox").isChecked(), settle).toBe(true);
    const put = sent(await requests(control, "/api/v1/rules"), "PUT", /^\/api\/v1\/rules\/[^/]+$/)[0]!;
    expect(JSON.parse(put.body)).toEqual({ name: names.complex, trigger: "reply", conditions, actions, enabled: true, stop_processing: false });
  });

  test("a dry run with 120 matches pages through them 50 at a time", async ({ page, fake, control }) => {
    const candidates = dryRunCandidates(fake.state, 200);
    expect(candidates.length).toBe(200);
    for (const message of candidates.slice(0, 120)) message.subject = `Zebra ${message.subject}`;
    const id = crypto.randomUUID();
    rules(fake).push({
      id,
      version: 1,
      name: "Zebra",
      trigger: "opened",
      conditions: { all: [{ field: "subject", op: "starts_with", value: "zebra" }] },
      actions: [{ type: "tag", tag: "zebra" }, { type: "webhook", webhook: fake.state.collection<{ id: string; enabled: boolean }>("webhooks").find((w) => !w.enabled)!.id }],
      enabled: false,
      stop_processing: false,
    });
    await openRules(page, fake);
    const line = row(page, "Zebra");
    await line.getByRole("button", { name: texts.dryRunButton!, exact: true }).click();
    const panel = line.getByRole("region", { name: texts.dryRunTitle! });
    // axe: dry run panel
    await panel.getByRole("button", { name: texts.dryRunStart!, exact: true }).click();
    await expect.poll(() => panel.getByText(fill(texts.dryRunSummary!, { examined: 200, matched: 120 })).isVisible(), settle).toBe(true);
    const matches = panel.locator("[data-match]");
    expect(await matches.count()).toBe(50);
    await expect.poll(() => panel.getByText(fill(texts.resultPage!, { page: 1, total: 3 })).isVisible(), settle).toBe(true);
    expect(await matches.first().innerText()).toContain(`${texts["actions.webhook"]}: ${texts["outcome.webhook_disabled"]}`);
    expect(await matches.first().innerText()).toContain(`${texts["actions.tag"]}: ${texts.wouldDo}`);
    const firstPage = await matches.first().getAttribute("data-match");
    await panel.getByRole("button", { name: texts.nextPage!, exact: true }).click();
    await panel.getByRole("button", { name: texts.nextPage!, exact: true }).click();
    await expect.poll(() => panel.getByText(fill(texts.resultPage!, { page: 3, total: 3 })).isVisible(), settle).toBe(true);
    expect(await matches.count()).toBe(20);
    expect(await panel.getByRole("button", { name: texts.nextPage!, exact: true }).isDisabled()).toBe(true);
    // A new run starts again on the first page.
    await panel.getByRole("button", { name: texts.dryRunStart!, exact: true }).click();
    await expect.poll(() => panel.getByText(fill(texts.resultPage!, { page: 1, total: 3 })).isVisible(), settle).toBe(true);
    expect(await matches.first().getAttribute("data-match")).toBe(firstPage);
    const runs = sent(await requests(control, "/api/v1/rules"), "POST", /\/dry-run$/);
    expect(runs.map((r) => JSON.parse(r.body))).toEqual([{ limit: 200 }, { limit: 200 }]);
  });

  test("the journal lists real runs, and test runs once asked for", async ({ page, fake, control }) => {
    for (const message of dryRunCandidates(fake.state, 3)) message.subject = `Return of ${message.subject}`;
    await openRules(page, fake);
    const line = row(page, names.returns);
    await line.getByRole("button", { name: texts.dryRunButton!, exact: true }).click();
    await line.getByRole("button", { name: texts.dryRunStart!, exact: true }).click();
    await line.locator("[data-dry-run-result]").waitFor();
    await line.getByRole("button", { name: texts.runs!, exact: true }).click();
    const journal = line.getByRole("region", { name: texts.runs! });
    // axe: journal panel
    await expect.poll(() => journal.locator("[data-run]").count(), settle).toBe(3);
    expect(await journal.getByText(texts.dryRunLabel!, { exact: true }).count()).toBe(0);
    expect(await journal.innerText()).toContain(texts["outcome.target_gone"]);
    await journal.getByRole("checkbox", { name: texts.dryRuns! }).check();
    await expect.poll(() => journal.getByText(texts.dryRunLabel!, { exact: true }).count(), settle).toBeGreaterThan(0);
    await journal.getByRole("checkbox", { name: texts.dryRuns! }).uncheck();
    await expect.poll(() => journal.getByText(texts.dryRunLabel!, { exact: true }).count(), settle).toBe(0);
    const asked = sent(await requests(control, "/api/v1/rules"), "GET", /\/runs$/).map((r) => new URLSearchParams(r.query).get("dry_run"));
    expect(asked.slice(0, 2)).toEqual(["false", "true"]);
    for (const r of sent(await requests(control, "/api/v1/rules"), "GET", /\/runs$/)) expect(new URLSearchParams(r.query).get("limit")).toBe("20");
  });
});
