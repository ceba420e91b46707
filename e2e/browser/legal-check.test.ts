// Arbiscan in Chromium against the fake server: a start opens the running analysis, which the page reads
// again until it is ready; the history's search and the address filters reach the list request; the reply
// draft copies; the PDF downloads under its file name.
import { readFile } from "node:fs/promises";
import { describe } from "vitest";
import { legalChecksOf } from "../fake-server/src/routes/legal-checks.js";
import { SEED_USERS } from "../fake-server/src/seed.js";
import { expectAccessible } from "./accessibility.js";
import { expect, openApp, requests, screenBuilt, signIn, test } from "./fixtures.js";

const ready = "7a1c0000-0000-4000-8000-000000000001";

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
});
