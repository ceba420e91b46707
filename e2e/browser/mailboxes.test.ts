// The mailboxes page and the connection wizard in Chromium against the fake server: panels per row,
// filing and the reading progress picked up by polling, cancelling the import, a refused new
// password, and the wizard's happy path, a provider without password sign-in, a check that fails
// on sending (nothing is created) and an address already connected.
import type { Locator, Page } from "playwright-core";
import { describe } from "vitest";
import { mailboxDetails, WRONG_PASSWORD } from "../fake-server/src/routes/mailboxes.js";
import { mailboxSignature } from "../fake-server/src/routes/signatures.js";
import { SEED_USERS } from "../fake-server/src/seed.js";
import type { RunningFakeServer } from "../fake-server/src/serve.js";
import historyTexts from "../../web/src/i18n/texts/history";
import mailboxesTexts from "../../web/src/i18n/texts/mailboxes";
import signatureTexts from "../../web/src/i18n/texts/signature";
import { expectAccessible } from "./accessibility.js";
import { expect, openApp, requests, screenBuilt, signIn, test } from "./fixtures.js";

/** Polls wait generously: the suite must pass on a heavily loaded machine. */
const settle = { timeout: 15_000 };
const mb = mailboxesTexts.texts.en;
const hist = historyTexts.texts.en;
const single = signatureTexts.texts.en;

async function openMailboxes(page: Page, fake: RunningFakeServer): Promise<void> {
  await signIn(page, fake, SEED_USERS.admin);
  await openApp(page, "/settings/mailboxes");
  await page.getByRole("heading", { name: mb.title!, exact: true }).waitFor(settle);
  await page.getByRole("table").waitFor(settle);
}

const rowOf = (page: Page, address: string) => page.getByRole("row").filter({ has: page.getByText(address.split("@")[0]!, { exact: true }) });
const toastText = (page: Page, text: string | RegExp) => page.getByRole("region", { name: "Notifications" }).getByText(text);

async function openPanel(page: Page, address: string, entry: string): Promise<Locator> {
  await page.getByRole("button", { name: `Settings of mailbox ${address}`, exact: true }).click();
  await page.getByRole("menuitem", { name: entry, exact: true }).click();
  // The panel sits in the row after the mailbox's own.
  return rowOf(page, address).locator("xpath=following-sibling::tr[1]").getByRole("region", { name: entry, exact: true });
}

describe.skipIf(!screenBuilt("/settings/mailboxes"))("mailboxes page", () => {
  test("files history only with a group, switches panels per row and picks up the reading progress", async ({ page, fake }) => {
    const [support, sales] = fake.state.data.mailAccounts;
    sales!.default_group_id = null;
    // Two unsorted tickets of the support mailbox to file.
    const unsorted = fake.state.data.tickets.filter((t) => t.mail_account_id === support!.id && !t.trash).slice(0, 2);
    for (const t of fake.state.data.tickets) if (t.mail_account_id === support!.id && t.group_id === null) t.group_id = support!.default_group_id;
    for (const t of unsorted) t.group_id = null;
    await page.clock.install();
    await openMailboxes(page, fake);

    const supportHistory = await openPanel(page, support!.address, hist.toggle!);
    await supportHistory.getByText(`${hist["state.initial_sync"]} · folders read: 1 of 3`, { exact: true }).waitFor(settle);
    // The folder not read yet is not listed; a known time left is added.
    await supportHistory.getByText("300 loaded, 450 left · ≈ 89 min", { exact: true }).waitFor(settle);
    await supportHistory.getByText("40 loaded, ? left", { exact: true }).waitFor(settle);
    expect(await supportHistory.getByText("Spam", { exact: true }).count()).toBe(0);
    await supportHistory.getByRole("button", { name: mb["file.action"]!, exact: true }).click();
    await supportHistory.getByText("2 tickets moved", { exact: true }).waitFor(settle);
    expect(unsorted.map((t) => t.group_id)).toEqual([support!.default_group_id, support!.default_group_id]);

    const salesHistory = await openPanel(page, sales!.address, hist.toggle!);
    await salesHistory.getByLabel(hist.live!, { exact: true }).waitFor(settle);
    expect(await salesHistory.getByRole("button", { name: mb["file.action"]!, exact: true }).count()).toBe(0);
    await expectAccessible(page);

    // The progress is asked for again every 15 seconds while the panel is open.
    mailboxDetails(fake.state, support!).sync.summary = { state: "complete", folders_done: 3, folders_read: 3 };
    await page.clock.fastForward(15_000);
    await supportHistory.getByText(`${hist["state.complete"]} · folders read: 3 of 3`, { exact: true }).waitFor(settle);

    // Import replaces History in its own row only.
    const supportImport = await openPanel(page, support!.address, hist.importToggle!);
    await supportImport.getByText(hist["import.stateComplete"]!, { exact: true }).waitFor(settle);
    expect(await supportHistory.count()).toBe(0);
    expect(await salesHistory.count()).toBe(1);
    await supportImport.getByRole("button", { name: mb.closePanel!, exact: true }).click();
    expect(await supportImport.count()).toBe(0);
    await expect.poll(() => page.evaluate(() => document.activeElement?.getAttribute("aria-label")), settle).toBe(`Settings of mailbox ${support!.address}`);
  });

  test("cancels the import after a confirmation and says how many tickets went to the trash", async ({ page, fake }) => {
    const support = fake.state.data.mailAccounts[0]!;
    const own = fake.state.data.tickets.filter((t) => t.mail_account_id === support.id && !t.trash);
    for (const [index, t] of own.entries()) {
      t.imported = index < 3;
      if (index < 3) t.assignee_id = null;
    }
    const trashed = own.filter((t) => t.imported && t.assignee_id === null).length;
    await openMailboxes(page, fake);
    const panel = await openPanel(page, support.address, hist.importToggle!);
    await panel.getByText(hist["import.stateRunning"]!, { exact: true }).waitFor(settle);

    await panel.getByRole("button", { name: hist["import.cancel"]!, exact: true }).click();
    await panel.getByText(hist["import.cancelHint"]!, { exact: true }).waitFor(settle);
    await expectAccessible(page);
    await panel.getByRole("button", { name: hist["import.keep"]!, exact: true }).click();
    expect(await panel.getByText(hist["import.cancelHint"]!, { exact: true }).count()).toBe(0);
    expect(mailboxDetails(fake.state, support).import.cancelled_at).toBeNull();

    await panel.getByRole("button", { name: hist["import.cancel"]!, exact: true }).click();
    await panel.getByRole("button", { name: hist["import.confirmCancel"]!, exact: true }).click();
    await toastText(page, `Import cancelled, ${trashed} tickets moved to the trash.`).waitFor(settle);
    await panel.getByText(/^Cancelled .+: older history is not read until the depth is set again\.$/).waitFor(settle);
    expect(own.filter((t) => t.trash).length).toBe(trashed);
  });

  test("the signature panel writes the mailbox's own signature", async ({ page, fake }) => {
    const support = fake.state.data.mailAccounts[0]!;
    await openMailboxes(page, fake);
    const panel = await openPanel(page, support.address, single["mailbox.toggle"]!);
    await panel.getByText(single["mailbox.description"]!, { exact: true }).waitFor(settle);
    const text = panel.getByRole("textbox", { name: single.field!, exact: true });
    await text.waitFor(settle);
    await expectAccessible(page);
    await text.click();
    await text.pressSequentially("The Northwind support team");
    await panel.getByRole("button", { name: single.save!, exact: true }).click();
    await panel.getByText(single.saved!, { exact: true }).waitFor(settle);
    expect(mailboxSignature(fake.state, support.id)).toMatchObject({ body_text: "The Northwind support team" });
  });

  test("a refused new password changes nothing; the right one clears the sign-in error", async ({ page, fake, control }) => {
    const billing = fake.state.data.mailAccounts[2]!;
    billing.status = "degraded";
    await openMailboxes(page, fake);
    const row = rowOf(page, billing.address);
    await row.getByText("Sign-in error", { exact: true }).waitFor(settle);
    await row.getByRole("button", { name: mb["relogin.update"]!, exact: true }).click();
    const panel = rowOf(page, billing.address).locator("xpath=following-sibling::tr[1]").getByRole("region", { name: mb["relogin.toggle"]!, exact: true });
    await panel.getByText(mb["relogin.refused"]!, { exact: true }).waitFor(settle);

    const password = panel.getByLabel(mb["login.password"]!, { exact: true });
    await password.fill(WRONG_PASSWORD);
    await panel.getByRole("button", { name: mb["relogin.save"]!, exact: true }).click();
    const refused = panel.getByRole("alert");
    await refused.getByText(mb["relogin.failed"]!, { exact: true }).waitFor(settle);
    await refused.getByText("NO [AUTHENTICATIONFAILED] Invalid credentials (Failure)", { exact: true }).waitFor(settle);
    expect(billing.status).toBe("degraded");
    await expectAccessible(page);

    await password.fill("Fresh-Pass-3");
    await panel.getByRole("button", { name: mb["relogin.save"]!, exact: true }).click();
    await panel.getByText(mb["relogin.saved"]!, { exact: true }).waitFor(settle);
    expect(await password.inputValue()).toBe("");
    await expect.poll(() => row.getByText("Sign-in error", { exact: true }).count(), settle).toBe(0);
    const sent = (await requests(control, `/api/v1/mail-accounts/${billing.id}/login`)).map((r) => JSON.parse(r.body));
    expect(sent).toEqual([{ password: WRONG_PASSWORD }, { password: "Fresh-Pass-3" }]);
  });
});

async function startWizard(page: Page, fake: RunningFakeServer, address: string): Promise<void> {
  await openMailboxes(page, fake);
  await page.getByRole("link", { name: mb.add!, exact: true }).click();
  await page.getByRole("heading", { name: mb.add!, exact: true }).waitFor(settle);
  await page.getByLabel(mb["address.label"]!, { exact: true }).fill(address);
  await page.getByRole("button", { name: mb["address.next"]!, exact: true }).click();
}

describe.skipIf(!screenBuilt("/settings/mailboxes/new"))("mailbox connection wizard", () => {
  test("connects a mailbox whose settings are known and lists it", async ({ page, fake }) => {
    await startWizard(page, fake, "  Hello@mailhost.test ");
    await page.getByText("This is Mailhost — settings are known", { exact: true }).waitFor(settle);
    expect(await page.getByLabel(mb["login.username"]!, { exact: true }).inputValue()).toBe("Hello@mailhost.test");
    await page.getByText("imap.mailhost.test", { exact: true }).waitFor(settle);
    await expectAccessible(page);
    await page.getByLabel(mb["login.password"]!, { exact: true }).fill("Right-Pass-9");
    await page.getByRole("button", { name: mb["login.connect"]!, exact: true }).click();
    await page.getByText("Mailbox Hello@mailhost.test is connected", { exact: true }).waitFor(settle);
    const created = fake.state.data.mailAccounts.find((a) => a.address === "hello@mailhost.test");
    expect(created?.status).toBe("pending");
    await page.getByRole("button", { name: mb["done.back"]!, exact: true }).click();
    await rowOf(page, "hello@mailhost.test").getByText("Pending", { exact: true }).waitFor(settle);
    expect(new URL(page.url()).pathname).toBe("/settings/mailboxes");
  });

  test("offers nothing to connect for a provider without password sign-in", async ({ page, fake }) => {
    await startWizard(page, fake, "team@outlook.test");
    await page.getByText("Microsoft doesn’t support password sign-in", { exact: true }).waitFor(settle);
    expect(await page.getByLabel(mb["login.password"]!, { exact: true }).count()).toBe(0);
    expect(await page.getByRole("button", { name: mb["login.connect"]!, exact: true }).count()).toBe(0);
    await page.getByRole("button", { name: mb["login.back"]!, exact: true }).click();
    expect(await page.getByLabel(mb["address.label"]!, { exact: true }).inputValue()).toBe("team@outlook.test");
  });

  test("creates nothing when sending fails, and shows both lines", async ({ page, fake, control }) => {
    const before = fake.state.data.mailAccounts.length;
    await startWizard(page, fake, "desk@nowhere.test");
    await page.getByText(mb["found.noneTitle"]!, { exact: true }).waitFor(settle);
    await page.getByLabel(mb["servers.imap"]!, { exact: true }).fill("imap.nowhere.test");
    await page.getByLabel(mb["servers.smtp"]!, { exact: true }).fill("bad-smtp.nowhere.test");
    await page.getByLabel(mb["login.password"]!, { exact: true }).fill("Some-Pass-4");
    await page.getByRole("button", { name: mb["login.connect"]!, exact: true }).click();
    const lines = page.getByRole("list", { name: mb["check.title"]!, exact: true });
    await lines.getByText("Reading (IMAP): works", { exact: true }).waitFor(settle);
    await lines.getByText("Sending (SMTP): wrong username or password", { exact: true }).waitFor(settle);
    await lines.getByText("The server said: «535 5.7.8 Authentication credentials invalid»", { exact: true }).waitFor(settle);
    await expectAccessible(page);
    expect(fake.state.data.mailAccounts).toHaveLength(before);
    expect((await requests(control, "/api/v1/mail-accounts")).filter((r) => r.method === "POST" && r.path === "/api/v1/mail-accounts")).toEqual([]);
  });

  test("says when the address is connected already", async ({ page, fake }) => {
    await startWizard(page, fake, "support@northwind.test");
    await page.getByText(mb["found.servers"]!, { exact: true }).waitFor(settle);
    await page.getByLabel(mb["login.password"]!, { exact: true }).fill("Some-Pass-4");
    await page.getByRole("button", { name: mb["login.connect"]!, exact: true }).click();
    await page.getByRole("alert").getByText(mb.exists!, { exact: true }).waitFor(settle);
  });
});
