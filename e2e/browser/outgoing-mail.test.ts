// Forward and new mail in Chromium against the fake server: attachments checked only on their first
// load, a forward sent once across a network failure and a second press, and a new email that opens
// its new ticket in the inbox.
import type { Page } from "playwright-core";
import { describe } from "vitest";
import type { Message, Ticket } from "../fake-server/src/data.js";
import type { SentMailRecord } from "../fake-server/src/routes/outgoing.js";
import { SEED_USERS } from "../fake-server/src/seed.js";
import type { RunningFakeServer } from "../fake-server/src/serve.js";
import { expectAccessible } from "./accessibility.js";
import { expect, openApp, requests, screenBuilt, signIn, test } from "./fixtures.js";

/** An open ticket whose latest message has an attachment. */
function ticketWithFile(fake: RunningFakeServer): { ticket: Ticket; message: Message } {
  const { tickets, messages } = fake.state.data;
  for (const t of tickets) {
    if (t.trash || t.newsletter || t.status !== "open") continue;
    const own = messages.filter((m) => m.ticket_id === t.id);
    const last = own.at(-1);
    if (last && last.attachments.length > 0) return { ticket: t, message: last };
  }
  throw new Error("the seed has no open ticket whose latest message has a file");
}

const reader = (page: Page) => page.locator("section[data-reader]");
const toastText = (page: Page, text: string) => page.getByRole("region", { name: "Notifications" }).getByText(text, { exact: true });

async function openTicket(page: Page, ticket: Ticket): Promise<void> {
  await openApp(page, `/?view=all&status=any&ticket=${ticket.id}`);
  await reader(page).getByRole("heading", { level: 2, name: ticket.subject }).waitFor({ timeout: 20_000 });
}

const sentMail = (fake: RunningFakeServer) => fake.state.collection<SentMailRecord>("sentMail");

describe.skipIf(!screenBuilt("/"))("forward and new mail", () => {
  test("forward: a clean attachment starts checked, one still being scanned starts unchecked and can be checked once clean", async ({ page, fake, control }) => {
    const { ticket, message } = ticketWithFile(fake);
    const first = message.attachments[0]!;
    message.attachments.push({ id: "later-clean", name: "contract.pdf", size: 4096, content_type: "application/pdf" });
    // The first listing finds the contract still being scanned; every later one finds it clean.
    await control.post("/__test/answers", {
      method: "GET",
      path: `/api/v1/tickets/${ticket.id}/messages/${message.id}/attachments`,
      status: 200,
      headers: { "content-type": "application/json" },
      body: {
        attachments: [
          { id: first.id, filename: first.name, content_type: first.content_type, size: first.size, scan: "clean", is_inline: false },
          { id: "later-clean", filename: "contract.pdf", content_type: "application/pdf", size: 4096, scan: "pending", is_inline: false },
        ],
      },
    });
    await signIn(page, fake, SEED_USERS.agent);
    await openTicket(page, ticket);
    await reader(page).locator(`[data-message="${message.id}"]`).getByRole("button", { name: "Forward", exact: true }).click();
    const dialog = page.getByRole("dialog", { name: "Forward message" });
    await dialog.waitFor();
    const clean = dialog.getByRole("checkbox", { name: new RegExp(first.name.replace(/[.]/g, "\\.")) });
    const contract = dialog.getByRole("checkbox", { name: /contract\.pdf/ });
    await expect.poll(() => clean.isChecked(), { timeout: 15_000 }).toBe(true);
    expect(await contract.isChecked()).toBe(false);
    expect(await contract.isDisabled()).toBe(true);

    // The scan finishes (the list is asked again while a file is pending): checkable, still unchecked.
    await expect.poll(() => contract.isDisabled(), { timeout: 30_000 }).toBe(false);
    expect(await contract.isChecked()).toBe(false);
    await contract.check();
    const send = dialog.getByRole("button", { name: "Forward", exact: true });
    expect(await send.isDisabled()).toBe(true);
    await dialog.getByLabel("To", { exact: true }).fill("boss@example.test");
    await send.click();
    await toastText(page, "Forwarded").waitFor({ timeout: 20_000 });
    await dialog.waitFor({ state: "detached" });
    const [forward] = sentMail(fake);
    expect(forward?.body).toMatchObject({
      message_id: message.id,
      to: ["boss@example.test"],
      attachments: [{ attachment_id: first.id }, { attachment_id: "later-clean" }],
      locale: "en",
    });
    // The outbox shows the forward on its way.
    await reader(page).getByRole("article", { name: "Reply on its way" }).first().waitFor({ timeout: 20_000 });
  }, 120_000);

  test("forward: after a network failure a second press forwards once with the same key", async ({ page, fake, control }) => {
    const { ticket } = ticketWithFile(fake);
    let attempts = 0;
    await page.route("**/api/v1/tickets/*/forwards", async (route) => {
      attempts++;
      if (attempts === 1) {
        // The server takes the forward, but its answer never reaches the page.
        await route.fetch();
        await route.abort("failed");
        return;
      }
      await route.continue();
    });
    await signIn(page, fake, SEED_USERS.agent);
    await openTicket(page, ticket);
    await reader(page).getByRole("toolbar", { name: "Ticket actions" }).getByRole("button", { name: "Forward", exact: true }).click();
    const dialog = page.getByRole("dialog", { name: "Forward the whole thread" });
    // The dialog stays open across the change to the narrow layout and back.
    await expectAccessible(page, { open: () => dialog.waitFor() });
    await dialog.getByLabel("To", { exact: true }).fill("colleague@example.test");
    await dialog.getByRole("textbox", { name: "Comment" }).fill("Please have a look.");
    const send = dialog.getByRole("button", { name: "Forward", exact: true });
    await send.click();
    await page.getByRole("region", { name: "Notifications" }).getByText(/Couldn’t send|Couldn't send/).waitFor({ timeout: 20_000 });
    expect(sentMail(fake)).toHaveLength(1);
    await send.click();
    await toastText(page, "Forwarded").waitFor({ timeout: 20_000 });
    expect(sentMail(fake)).toHaveLength(1);
    // No signature of the person's own: the company's are offered, none is placed.
    expect(sentMail(fake)[0]!.body).toMatchObject({ thread: true, body_text: "Please have a look.", signature: "removed" });
    const posts = (await requests(control, `/api/v1/tickets/${ticket.id}/forwards`)).filter((r) => r.method === "POST");
    expect(posts).toHaveLength(2);
    expect(posts[0]!.headers["idempotency-key"]).toBeTruthy();
    expect(posts[1]!.headers["idempotency-key"]).toBe(posts[0]!.headers["idempotency-key"]);
  }, 120_000);

  test("new mail creates a ticket that the inbox opens", async ({ page, fake }) => {
    await signIn(page, fake, SEED_USERS.agent);
    await openApp(page, "/?view=all&status=any");
    await page.getByRole("button", { name: "New email" }).click();
    const dialog = page.getByRole("dialog", { name: "New email to a customer" });
    await dialog.waitFor();
    const send = dialog.getByRole("button", { name: "Send", exact: true });
    expect(await send.isDisabled()).toBe(true);
    await dialog.getByLabel("To", { exact: true }).fill("new.customer@example.test");
    await dialog.getByLabel("Subject").fill("Your offer from us");
    const body = dialog.getByRole("textbox", { name: "Reply text" });
    await body.click();
    await page.keyboard.type("Hello, here is our offer.");
    // A change of layout keeps the email being written.
    await expectAccessible(page);
    expect(await body.textContent()).toBe("Hello, here is our offer.");
    await expect.poll(() => send.isDisabled()).toBe(false);
    await send.click();
    await toastText(page, "The email is queued").waitFor({ timeout: 20_000 });
    const created = fake.state.data.tickets.find((t) => t.subject === "Your offer from us");
    expect(created).toBeDefined();
    await reader(page).getByRole("heading", { level: 2, name: "Your offer from us" }).waitFor({ timeout: 20_000 });
    expect(new URL(page.url()).searchParams.get("ticket")).toBe(created!.id);
    const mail = sentMail(fake).find((m) => m.kind === "new_mail")!;
    expect(mail.body).toMatchObject({ to: ["new.customer@example.test"], subject: "Your offer from us", signature: "placed" });
    expect(String(mail.body.body_html)).toContain("Hello, here is our offer.");
  }, 120_000);
});
