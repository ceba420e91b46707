// Arbiscan in Chromium against the fake server: a start opens the running analysis, which the page reads
// again until it is ready; the history's search, selectors and dates reach the list request, which pages
// with "Show more" and is read again while an analysis runs; a refused "Analyse again" says why; the reply
// draft copies; the PDF downloads under its file name; a ticket links here with its customer's address.
import { readFile } from "node:fs/promises";
import type { Page } from "playwright-core";
import { describe } from "vitest";
import { legalChecksOf, type LegalCheckRecord } from "../fake-server/src/routes/legal-checks.js";
import { SEED_USERS } from "../fake-server/src/seed.js";
import type { RunningFakeServer } from "../fake-server/src/serve.js";
import { expectAccessible } from "./accessibility.js";
import { expect, openApp, requests, screenBuilt, signIn, test } from "./fixtures.js";

const ready = "7a1c0000-0000-4000-8000-000000000001";
const failed = "7a1c0000-0000-4000-8000-000000000002";

/** An analysis in the history, as a colleague's earlier start left it. */
function addCheck(fake: RunningFakeServer, id: string, rest: Partial<LegalCheckRecord>): LegalCheckRecord {
  const admin = fake.state.userByEmail(SEED_USERS.admin)!;
  const record: LegalCheckRecord = {
    id, email: `${id}@kunde.example`, requested_at: new Date(Date.now() - 3_600_000).toISOString(), requested_by: admin.id,
    status: "ready", language: "en", omitted: 0, sources: [], order_numbers: [], reads: 0, risk: "low", ...rest,
  };
  legalChecksOf(fake.state).push(record);
  return record;
}

const listRequests = async (control: Parameters<typeof requests>[0]) =>
  (await requests(control, "/api/v1/legal-checks")).filter((r) => r.method === "GET" && r.path === "/api/v1/legal-checks");

/** Picks an option of one of the kit's selects, found by its label. */
async function choose(page: Page, label: string, option: string): Promise<void> {
  await page.getByRole("combobox", { name: label, exact: true }).click();
  await page.getByRole("listbox").getByRole("option", { name: option, exact: true }).click();
}

describe.skipIf(!screenBuilt("/legal-check"))("Arbiscan", () => {
  test("a start opens the analysis, running, and the page reads it until it is ready", async ({ page, fake, control }) => {
    await signIn(page, fake, SEED_USERS.admin);
    await page.setViewportSize({ width: 1400, height: 900 });
    await openApp(page, "/legal-check?email=new%40kunde.example");
    await page.getByRole("heading", { name: "New analysis" }).waitFor({ timeout: 15_000 });
    await page.getByText("Pick an analysis from the history or start a new one.").waitFor();
    await expectAccessible(page);

    expect(await page.getByLabel("Customer’s email").inputValue()).toBe("new@kunde.example");
    await page.getByLabel("Comment").fill("  Called twice  ");
    await page.getByRole("button", { name: "Start analysis" }).click();
    await page.getByText("Analysing…").waitFor();
    await expectAccessible(page);
    await expect.poll(() => new URL(page.url()).searchParams.get("email")).toBe(null);
    const started = legalChecksOf(fake.state).find((x) => x.email === "new@kunde.example")!;
    expect(new URL(page.url()).searchParams.get("check")).toBe(started.id);
    const posts = (await requests(control, "/api/v1/legal-checks")).filter((r) => r.method === "POST");
    expect(posts.map((r) => JSON.parse(r.body))).toEqual([{ email: "new@kunde.example", language: "en", comment: "Called twice" }]);

    await page.getByRole("heading", { name: "Draft reply to the customer" }).waitFor({ timeout: 30_000 });
    await page.getByRole("button", { name: "Download PDF" }).waitFor();
    await expectAccessible(page);
  });

  test("the history's search and the address filters reach the list request", async ({ page, fake, control }) => {
    await signIn(page, fake, SEED_USERS.admin);
    await page.setViewportSize({ width: 1400, height: 900 });
    await openApp(page, "/legal-check?risk=critical&country=de");
    await page.getByText("No analyses yet.").waitFor({ timeout: 15_000 });
    const first = (await requests(control, "/api/v1/legal-checks")).filter((r) => r.method === "GET" && r.path === "/api/v1/legal-checks");
    expect(first.map((r) => new URLSearchParams(r.query).get("risk"))).toContain("critical");
    expect(first.every((r) => !new URLSearchParams(r.query).has("country"))).toBe(true);

    await openApp(page, "/legal-check");
    const rows = page.getByRole("button", { name: /kunde\.example/ });
    await expect.poll(() => rows.count(), { timeout: 15_000 }).toBe(2);
    await page.getByText("Orders: A-100, A-101").waitFor();
    await expectAccessible(page);
    await page.getByLabel("Customer, email or order number").fill(" A-100 ");
    await expect.poll(() => new URL(page.url()).searchParams.get("q")).toBe("A-100");
    await expect.poll(() => rows.count()).toBe(1);
    const searched = (await requests(control, "/api/v1/legal-checks")).filter((r) => new URLSearchParams(r.query).get("q") === "A-100");
    expect(searched.length).toBeGreaterThan(0);
  });

  test("the report copies its reply draft and downloads as a PDF", async ({ page, fake, context }) => {
    await context.grantPermissions(["clipboard-read", "clipboard-write"]);
    await signIn(page, fake, SEED_USERS.admin);
    await page.setViewportSize({ width: 1400, height: 900 });
    await openApp(page, `/legal-check?check=${ready}`);
    await page.getByRole("heading", { name: "Draft reply to the customer" }).waitFor({ timeout: 15_000 });
    await page.getByRole("link", { name: "§ 323 BGB" }).waitFor();
    expect(await page.getByRole("link", { name: "§ 286 BGB" }).count()).toBe(0);
    await expectAccessible(page);

    await page.getByRole("button", { name: "Copy" }).click();
    await page.getByRole("button", { name: "Copied" }).waitFor();
    expect(await page.evaluate(() => navigator.clipboard.readText())).toContain("wir prüfen Ihre Sendung.");

    const [download] = await Promise.all([page.waitForEvent("download"), page.getByRole("button", { name: "Download PDF" }).click()]);
    const started = legalChecksOf(fake.state).find((x) => x.id === ready)!;
    expect(download.suggestedFilename()).toBe(`legal-check-juergen@kunde.example-${started.requested_at.slice(0, 10)}.pdf`);
    const bytes = await readFile((await download.path())!);
    expect(bytes.subarray(0, 5).toString("latin1")).toBe("%PDF-");
  });

  test("the employee, risk and law selectors and the dates reach the list request; Anyone removes the filter", async ({ page, fake, control }) => {
    const agent = fake.state.userByEmail(SEED_USERS.agent)!;
    const admin = fake.state.userByEmail(SEED_USERS.admin)!;
    await signIn(page, fake, SEED_USERS.admin);
    await page.setViewportSize({ width: 1400, height: 900 });
    await openApp(page, "/legal-check");
    const rows = page.getByRole("button", { name: /kunde\.example/ });
    await expect.poll(() => rows.count(), { timeout: 15_000 }).toBe(2);
    const lastQuery = async () => new URLSearchParams((await listRequests(control)).at(-1)!.query);

    await choose(page, "Employee", agent.name);
    await page.getByText("No analyses yet.").waitFor();
    expect((await lastQuery()).get("requested_by")).toBe(agent.id);
    expect(new URL(page.url()).searchParams.get("requested_by")).toBe(agent.id);
    await choose(page, "Employee", admin.name);
    await expect.poll(() => rows.count()).toBe(2);

    await choose(page, "Risk", "high");
    await expect.poll(() => rows.count()).toBe(1);
    expect((await lastQuery()).get("risk")).toBe("high");
    await choose(page, "Law", "Germany");
    await expect.poll(async () => (await lastQuery()).get("country")).toBe("DE");
    expect(await rows.count()).toBe(1);
    expect(Object.fromEntries(new URL(page.url()).searchParams)).toEqual({ requested_by: admin.id, risk: "high", country: "DE" });

    // The days as local midnights: "until" is the midnight after the chosen day.
    await page.getByLabel("From").fill("2026-02-01");
    await page.getByLabel("Until").fill("2026-02-28");
    const [from, until] = await page.evaluate(() => [new Date(2026, 1, 1).toISOString(), new Date(2026, 2, 1).toISOString()]);
    await expect.poll(async () => (await lastQuery()).get("until")).toBe(until);
    expect((await lastQuery()).get("from")).toBe(from);

    for (const [label, anyText] of [["Employee", "Anyone"], ["Risk", "Any"], ["Law", "Any country"]] as const) await choose(page, label, anyText);
    await page.getByLabel("From").fill("");
    await page.getByLabel("Until").fill("");
    await expect.poll(() => [...new URL(page.url()).searchParams.keys()]).toEqual([]);
    await expect.poll(() => rows.count()).toBe(2);
  });

  test("the history pages with Show more, and is read again while an analysis runs until it is ready", async ({ page, fake, control }) => {
    for (let i = 0; i < 55; i++) addCheck(fake, `older-${String(i).padStart(2, "0")}`, { requested_at: new Date(Date.now() - (100 + i) * 3_600_000).toISOString() });
    const running = addCheck(fake, "running-now", { status: "running", risk: undefined, requested_at: new Date().toISOString() });
    await signIn(page, fake, SEED_USERS.admin);
    await page.setViewportSize({ width: 1400, height: 900 });
    await openApp(page, "/legal-check");
    const rows = page.getByRole("button", { name: /kunde\.example/ });
    await expect.poll(() => rows.count(), { timeout: 15_000 }).toBe(50);
    const row = rows.filter({ hasText: "running-now@kunde.example" });
    await row.getByText("running", { exact: true }).waitFor();

    await page.getByRole("button", { name: "Show more" }).click();
    await expect.poll(() => rows.count()).toBe(58);
    expect(await page.getByRole("button", { name: "Show more" }).count()).toBe(0);
    expect((await listRequests(control)).some((r) => new URLSearchParams(r.query).has("cursor"))).toBe(true);

    // While it runs, the list is asked again by itself; once it is ready, the row shows its risk.
    const before = (await listRequests(control)).length;
    await expect.poll(async () => (await listRequests(control)).length, { timeout: 20_000 }).toBeGreaterThan(before);
    Object.assign(running, { status: "ready", risk: "critical", finished_at: new Date().toISOString() });
    await row.getByText("critical", { exact: true }).waitFor({ timeout: 20_000 });
    expect(await row.getByText("running", { exact: true }).count()).toBe(0);
  });

  test("a refused Analyse again says why and keeps the open analysis", async ({ page, fake, control }) => {
    await signIn(page, fake, SEED_USERS.admin);
    await page.setViewportSize({ width: 1400, height: 900 });
    await openApp(page, `/legal-check?check=${failed}`);
    await page.getByText("The AI did not answer, or not as a report. Start the analysis again later.").waitFor({ timeout: 15_000 });
    // A colleague started one for the same address meanwhile.
    addCheck(fake, "colleague", { email: "anna@kunde.example", status: "running", risk: undefined });
    await page.getByRole("button", { name: "Analyse again" }).click();
    await page.getByRole("alert").getByText("An analysis of this address is already running — wait for it.").waitFor();
    const posts = (await requests(control, "/api/v1/legal-checks")).filter((r) => r.method === "POST");
    expect(posts.map((r) => [JSON.parse(r.body), r.status])).toEqual([[{ email: "anna@kunde.example", language: "en", country: "AT" }, 409]]);
    expect(new URL(page.url()).searchParams.get("check")).toBe(failed);
    await expectAccessible(page);
  });

  test("a ticket links to the start form with its customer's address, for people who may use Arbiscan", async ({ page, fake }) => {
    const { tickets, messages } = fake.state.data;
    const ticket = tickets.find((x) => !x.trash && x.status === "open" && messages.some((m) => m.ticket_id === x.id))!;
    await signIn(page, fake, SEED_USERS.admin);
    await openApp(page, `/?view=all&status=any&ticket=${ticket.id}`);
    const toolbar = page.locator("section[data-reader]").getByRole("toolbar", { name: "Ticket actions" });
    const link = toolbar.getByRole("link", { name: "Arbiscan" });
    await link.waitFor({ timeout: 20_000 });
    expect(await link.getAttribute("title")).toBe("Arbiscan of the correspondence with the customer");
    await link.click();
    await page.getByRole("heading", { name: "New analysis" }).waitFor({ timeout: 15_000 });
    expect(new URL(page.url()).pathname).toBe("/legal-check");
    expect(new URL(page.url()).searchParams.get("email")).toBe(ticket.contact_email);
    expect(await page.getByLabel("Customer’s email").inputValue()).toBe(ticket.contact_email);

    // Without the right there is no link.
    await signIn(page, fake, SEED_USERS.agent);
    await openApp(page, `/?view=all&status=any&ticket=${ticket.id}`);
    await toolbar.getByRole("button", { name: "Mark as unread" }).waitFor({ timeout: 20_000 });
    await page.waitForLoadState("networkidle");
    expect(await toolbar.getByRole("link", { name: "Arbiscan" }).count()).toBe(0);
  });
});
