// The data-protection settings in Chromium against the fake server: the term and priority dialogs,
// company legal holds, erasure requests that finish while the page polls (and polling that stops),
// the export's ZIP download, and the idempotency keys of filing again after a failure or a success.
import type { Page } from "playwright-core";
import { describe } from "vitest";
import { SEED_USERS } from "../fake-server/src/seed.js";
import { expectAccessible } from "./accessibility.js";
import { expect, openApp, requests, screenBuilt, signIn, test, type LoggedRequest } from "./fixtures.js";

const customer = "privacy.customer@example.org";

async function openPrivacy(page: Page, search = ""): Promise<void> {
  await page.setViewportSize({ width: 1400, height: 900 });
  await openApp(page, `/settings/privacy${search}`);
  await page.getByRole("heading", { name: "Retention & GDPR" }).waitFor({ timeout: 15_000 });
  await page.getByLabel("Retention term, years").waitFor();
}

const section = (page: Page, name: string) => page.getByRole("region", { name });
const dialog = (page: Page) => page.getByRole("dialog");
const sent = (list: LoggedRequest[], method: string, path: string) => list.filter((r) => r.method === method && r.path === path);

describe.skipIf(!screenBuilt("/settings/privacy"))("privacy settings", () => {
  test("the term dialog's texts, the saved term and the day-before date", async ({ page, fake, control }) => {
    await signIn(page, fake, SEED_USERS.admin);
    await openPrivacy(page);
    const year = new Date().getUTCFullYear();
    // Ten years from the end of this year: the term ends at midnight on 1 January, so the last day is 31 December.
    await page.getByText(`A message received today is kept through December 31, ${year + 10}.`, { exact: false }).waitFor();
    await page.getByText("The storage does not lock mail right now: only the database holds the term.").waitFor();
    await expectAccessible(page);

    const years = page.getByLabel("Retention term, years");
    const save = page.getByRole("button", { name: "Save term" });
    for (const value of ["10", "7.5", "5", "31", ""]) {
      await years.fill(value);
      await expect.poll(() => save.isDisabled()).toBe(true);
    }

    await years.fill("12");
    await save.click();
    await dialog(page).getByRole("heading", { name: "Keep mail for 12 years?" }).waitFor();
    await dialog(page).getByText("Mail already received gets the new term too.", { exact: false }).waitFor();
    await expectAccessible(page);
    await page.keyboard.press("Escape");
    await expect.poll(() => dialog(page).count()).toBe(0);

    await years.fill("7");
    await save.click();
    await dialog(page).getByText("Only mail received from today on is kept for less. Earlier mail keeps its term.").waitFor();
    await dialog(page).getByRole("button", { name: "Confirm" }).click();
    await page.getByText("Retention term saved.", { exact: true }).waitFor();
    await page.getByText(`kept through December 31, ${year + 7}.`, { exact: false }).waitFor();
    const puts = sent(await requests(control, "/api/v1/tenant/retention"), "PUT", "/api/v1/tenant/retention");
    expect(puts.map((r) => [JSON.parse(r.body), r.status])).toEqual([[{ retention_years: 7, confirm: true }, 200]]);
  });

  test("choosing the saved priority opens no dialog; the other one asks first and sends the saved term", async ({ page, fake, control }) => {
    await signIn(page, fake, SEED_USERS.admin);
    await openPrivacy(page);
    const keep = page.getByRole("radio", { name: /^Keep archive \(recommended\)/ });
    const erase = page.getByRole("radio", { name: /^Erase/ });
    await expect.poll(() => keep.isChecked()).toBe(true);
    await keep.click();
    expect(await dialog(page).count()).toBe(0);

    await erase.click();
    await dialog(page).getByRole("heading", { name: "Change policy to “Erase”?" }).waitFor();
    await dialog(page).getByText("Destruction of mail and the key can be irreversible.").waitFor();
    expect(await erase.isChecked()).toBe(false);
    await expectAccessible(page);
    await dialog(page).getByRole("button", { name: "Confirm" }).click();
    await expect.poll(() => erase.isChecked()).toBe(true);
    const puts = sent(await requests(control, "/api/v1/tenant/retention"), "PUT", "/api/v1/tenant/retention");
    expect(puts.map((r) => JSON.parse(r.body))).toEqual([{ retention_years: 10, erasure_priority: "erasure_wins", confirm: true }]);
    expect(puts[0]!.headers["idempotency-key"]).toMatch(/^[0-9a-f-]{36}$/);
  });

  test("places and releases a company hold; ticket holds are counted", async ({ page, fake }) => {
    await signIn(page, fake, SEED_USERS.admin);
    await openPrivacy(page);
    const holds = section(page, "Legal hold on the whole company");
    await holds.getByText("1 ticket held").waitFor();
    await holds.getByRole("button", { name: "Hold the whole company" }).click();
    const reason = holds.getByLabel("Reason");
    const place = holds.getByRole("button", { name: "Place legal hold" });
    await reason.fill("a".repeat(501));
    await expect.poll(() => place.isDisabled()).toBe(true);
    await reason.fill("😀".repeat(500));
    await expect.poll(() => place.isDisabled()).toBe(false);
    await reason.fill("  Tax audit 2026  ");
    await expectAccessible(page);
    await place.click();
    await page.getByText("Legal hold placed.").first().waitFor();
    await holds.getByText("Tax audit 2026", { exact: true }).waitFor();
    await holds.getByText(/^whole company, since /).waitFor();
    expect(fake.state.collection<{ reason: string; ticket_id: string | null }>("legal-holds").at(-1)).toMatchObject({ reason: "Tax audit 2026", ticket_id: null });

    await holds.getByRole("button", { name: "Release" }).click();
    await page.getByText("Legal hold released.").first().waitFor();
    await expect.poll(() => holds.getByText("Tax audit 2026", { exact: true }).count()).toBe(0);
  });

  test("an erasure reuses its key after a failure, finishes while polling, polling stops, and a new request gets a new key", async ({ page, fake, control }) => {
    await signIn(page, fake, SEED_USERS.admin);
    await page.clock.install();
    await openPrivacy(page, `?subject=${encodeURIComponent(`  ${customer} `)}`);
    const erasures = section(page, "Data erasure requests");
    const address = erasures.getByLabel("Person’s address");
    await expect.poll(() => address.inputValue()).toBe(customer);
    expect(await section(page, "Exports of a person's data").getByLabel("Person's address to export").inputValue()).toBe(customer);
    await erasures.getByText("File requests from people under Article 17 GDPR here.", { exact: false }).waitFor();

    await control.post("/__test/answers", { method: "POST", path: "/api/v1/erasure-requests", status: 500, body: { code: "internal", title: "Internal" } });
    await erasures.getByRole("button", { name: "File request" }).click();
    await dialog(page).getByRole("heading", { name: "File an erasure request?" }).waitFor();
    await dialog(page).getByText(customer, { exact: true }).waitFor();
    await expectAccessible(page);
    await dialog(page).getByRole("button", { name: "Confirm" }).click();
    await erasures.getByText("Could not file the request.").waitFor();

    await erasures.getByRole("button", { name: "File request" }).click();
    await dialog(page).getByRole("button", { name: "Confirm" }).click();
    await expect.poll(() => address.inputValue()).toBe("");
    const entry = erasures.getByRole("listitem").filter({ hasText: customer });
    await entry.waitFor();

    // The list is read again every 5 seconds until the request is done.
    await expect
      .poll(
        async () => {
          await page.clock.runFor(5_000);
          return (await entry.locator("summary").textContent()) ?? "";
        },
        { timeout: 30_000 },
      )
      .toContain("Done");
    await entry.locator("summary").click();
    await entry.getByText("Kept under the business correspondence retention obligation", { exact: false }).waitFor();
    await expectAccessible(page);

    const reads = async () => sent(await requests(control, "/api/v1/erasure-requests"), "GET", "/api/v1/erasure-requests").length;
    const readsWhenDone = await reads();
    await page.clock.runFor(30_000);
    // A request that goes out after the clock ran: any poll started in those 30 seconds was sent before it.
    await page.evaluate(() => fetch("/api/v1/legal-holds", { credentials: "include" }).then((r) => r.status));
    expect(await reads()).toBe(readsWhenDone);

    await address.fill(customer);
    await erasures.getByRole("button", { name: "File request" }).click();
    await dialog(page).getByRole("button", { name: "Confirm" }).click();
    await expect.poll(() => address.inputValue()).toBe("");
    const posts = sent(await requests(control, "/api/v1/erasure-requests"), "POST", "/api/v1/erasure-requests");
    expect(posts.map((r) => r.status)).toEqual([500, 201, 201]);
    const keys = posts.map((r) => r.headers["idempotency-key"]);
    expect(keys[1]).toBe(keys[0]);
    expect(keys[2]).not.toBe(keys[1]);
    expect(posts.map((r) => JSON.parse(r.body))).toEqual(Array(3).fill({ address: customer, confirm: true }));
  });

  test("an export becomes ready while polling and downloads as a ZIP", async ({ page, fake, control }) => {
    await signIn(page, fake, SEED_USERS.admin);
    await page.clock.install();
    await openPrivacy(page);
    const exports = section(page, "Exports of a person's data");
    const address = exports.getByLabel("Person's address to export");
    await address.fill(SEED_USERS.agent);
    await exports.getByRole("button", { name: "Order export" }).click();
    await exports.getByText("A mailbox or staff address of the company is not a data subject's address.").waitFor();
    await expectAccessible(page);

    await address.fill(` ${customer} `);
    await exports.getByRole("button", { name: "Order export" }).click();
    await expect.poll(() => address.inputValue()).toBe("");
    const entry = exports.getByRole("listitem").filter({ hasText: customer });
    await entry.getByText("Being built", { exact: false }).waitFor();
    const download = entry.getByRole("button", { name: /^Download ZIP/ });
    await expect
      .poll(
        async () => {
          await page.clock.runFor(5_000);
          return download.count();
        },
        { timeout: 30_000 },
      )
      .toBe(1);
    await entry.getByText(/Ready until /).waitFor();
    await expectAccessible(page);
    const id = sent(await requests(control, "/api/v1/subject-exports"), "POST", "/api/v1/subject-exports")
      .filter((r) => r.status === 201)
      .map((r) => JSON.parse(r.body) as { address: string })[0];
    expect(id).toEqual({ address: customer });
    const [file] = await Promise.all([page.waitForEvent("download"), download.click()]);
    const stored = fake.state.collection<{ id: string; address: string }>("subject-exports").find((e) => e.address === customer)!;
    expect(file.suggestedFilename()).toBe(`subject-export-${stored.id}.zip`);
  });

  test("an export that expired before its download says so, refreshes the list and saves nothing", async ({ page, fake, control }) => {
    await signIn(page, fake, SEED_USERS.admin);
    await page.clock.install();
    await openPrivacy(page);
    const exports = section(page, "Exports of a person's data");
    await exports.getByLabel("Person's address to export").fill(customer);
    await exports.getByRole("button", { name: "Order export" }).click();
    const entry = exports.getByRole("listitem").filter({ hasText: customer });
    const download = entry.getByRole("button", { name: /^Download ZIP/ });
    await expect
      .poll(
        async () => {
          await page.clock.runFor(5_000);
          return download.count();
        },
        { timeout: 30_000 },
      )
      .toBe(1);

    // The server lets the export expire while the page still offers its download.
    const stored = fake.state.collection<{ address: string; status: string }>("subject-exports").find((e) => e.address === customer)!;
    stored.status = "expired";
    const reads = async () => sent(await requests(control, "/api/v1/subject-exports"), "GET", "/api/v1/subject-exports").length;
    const readsBefore = await reads();
    let saved = 0;
    page.on("download", () => void saved++);
    await download.click();
    await entry.getByText("The export has expired — order a new one.", { exact: true }).waitFor();
    await entry.getByText(/ · Expired$/).waitFor();
    expect(await download.count()).toBe(0);
    expect(await reads()).toBeGreaterThan(readsBefore);
    const downloads = (await requests(control, "/api/v1/subject-exports/")).filter((r) => r.path.endsWith("/download"));
    expect(downloads.map((r) => r.status)).toEqual([410]);
    expect(saved).toBe(0);
    await expectAccessible(page);
  });
});
