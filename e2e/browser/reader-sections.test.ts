// The ticket reader's sections in Chromium against the fake server: a note edited while a colleague
// changed it, the tag limit, the ERP order bar and its links, files sent as links and revoking, the
// ticket's notes and files with an upload, and the legal hold that keeps the ticket from being purged.
import type { Page } from "playwright-core";
import { describe } from "vitest";
import type { Ticket } from "../fake-server/src/data.js";
import type { ErpOrdersRecord, SharedFileRecord, TicketNote } from "../fake-server/src/routes/reader.js";
import { legalHoldsOf } from "../fake-server/src/routes/privacy.js";
import { workspaceItemsOf } from "../fake-server/src/routes/workspace.js";
import { SEED_USERS } from "../fake-server/src/seed.js";
import type { RunningFakeServer } from "../fake-server/src/serve.js";
import { expectAccessible } from "./accessibility.js";
import { expect, openApp, requests, screenBuilt, signIn, test } from "./fixtures.js";

/** A live ticket with at least two messages, open. */
function pickTicket(fake: RunningFakeServer, skip = 0): Ticket {
  const { tickets, messages } = fake.state.data;
  const list = tickets.filter((x) => !x.trash && !x.newsletter && x.status === "open" && messages.filter((m) => m.ticket_id === x.id).length >= 2);
  const t = list[skip];
  if (!t) throw new Error("the seed has too few open tickets with two messages");
  return t;
}

const reader = (page: Page) => page.locator("section[data-reader]");
const toastText = (page: Page, text: string | RegExp) => page.getByRole("region", { name: "Notifications" }).getByText(text);

async function openTicket(page: Page, ticket: Ticket): Promise<void> {
  await openApp(page, `/?view=all&status=any&ticket=${ticket.id}`);
  await reader(page).getByRole("heading", { level: 2, name: ticket.subject }).waitFor({ timeout: 20_000 });
}

const HELD = "The ticket is held: it cannot be purged and its mail is not deleted at the end of its term.";
const NOT_HELD = "A legal hold keeps the ticket from being purged and its mail from being deleted at the end of its term.";

describe.skipIf(!screenBuilt("/"))("ticket reader sections", () => {
  test("editing a note a colleague changed meanwhile shows the conflict, keeps the text, and saves on the new version", async ({ page, fake, control }) => {
    const ticket = pickTicket(fake);
    const agent = fake.state.userByEmail(SEED_USERS.agent)!;
    const at = new Date(Date.parse(fake.state.data.messages.find((m) => m.ticket_id === ticket.id)!.sent_at) + 1000).toISOString();
    const note: TicketNote = { id: "note-mine", ticket_id: ticket.id, author_id: agent.id, body: "First text", mentions: [], version: 1, created_at: at, updated_at: at };
    fake.state.collection<TicketNote>("notes").push(note);
    await signIn(page, fake, SEED_USERS.agent);
    await openTicket(page, ticket);
    const card = reader(page).locator('[data-note="note-mine"]');
    await card.getByRole("button", { name: "Edit note" }).click();
    const field = card.getByRole("combobox", { name: "Edit internal note" });
    await field.fill("My edit");
    // Saved meanwhile in another window.
    note.body = "Changed elsewhere";
    note.version = 2;
    await card.getByRole("button", { name: "Save note" }).click();
    await card.getByRole("alert").getByText("This note changed. Refresh and check your text before retrying.").waitFor();
    expect(await field.inputValue()).toBe("My edit");
    expect(note.body).toBe("Changed elsewhere");
    const puts = () => requests(control, `/api/v1/tickets/${ticket.id}/notes/note-mine`).then((list) => list.filter((r) => r.method === "PUT"));
    expect((await puts()).map((r) => [r.headers["if-match"], r.status])).toEqual([['"1"', 412]]);

    // The notes are read again after the failure; saving once more goes with the version now shown.
    await expect.poll(async () => (await requests(control, `/api/v1/tickets/${ticket.id}/notes`)).filter((r) => r.method === "GET").length).toBeGreaterThan(1);
    await card.getByRole("button", { name: "Save note" }).click();
    await expect.poll(() => note.body).toBe("My edit");
    expect((await puts()).map((r) => [r.headers["if-match"], r.status])).toEqual([['"1"', 412], ['"2"', 200]]);
    await card.getByText(/^edited /).waitFor();
  });

  test("at 20 tags the add form goes; an existing tag or spaces add nothing; a tag is 50 code points", async ({ page, fake, control }) => {
    const ticket = pickTicket(fake);
    ticket.tags = Array.from({ length: 19 }, (_, i) => `tag-${i + 1}`);
    await signIn(page, fake, SEED_USERS.agent);
    await openTicket(page, ticket);
    await reader(page).getByRole("button", { name: "Show details" }).click();
    const field = reader(page).getByRole("textbox", { name: "New tag" });
    const add = reader(page).getByRole("button", { name: "Add tag" });
    const patches = async () => (await requests(control, `/api/v1/tickets/${ticket.id}`)).filter((r) => r.method === "PATCH");
    for (const text of [" tag-3 ", "   "]) {
      await field.fill(text);
      await add.click();
      await expect.poll(() => field.inputValue()).toBe("");
    }
    expect(await patches()).toEqual([]);

    // A tag holds 50 characters, counted as code points: 50 emoji fit, a 51st is cut.
    const emoji = "😀".repeat(50);
    await field.fill(`${emoji}😀`);
    expect(await field.inputValue()).toBe(emoji);
    await add.click();
    await expect.poll(() => ticket.tags.length).toBe(20);
    expect(JSON.parse((await patches())[0]!.body)).toEqual({ tags: [...ticket.tags.slice(0, 19), emoji] });
    await expect.poll(() => field.count()).toBe(0);
    await expectAccessible(page);

    // One removed: the form is back.
    await reader(page).getByRole("button", { name: "Remove tag tag-1", exact: true }).click();
    await field.waitFor();
    expect(ticket.tags).not.toContain("tag-1");
    expect(ticket.tags).toHaveLength(19);
  });

  test("the ERP bar pages through the orders with links to the ERP; an unavailable ERP shows none", async ({ page, fake, control }) => {
    const ticket = pickTicket(fake);
    const other = pickTicket(fake, 1);
    const orders = fake.state.collection<ErpOrdersRecord>("afterbuyOrders");
    orders.push({
      ticket_id: ticket.id,
      connected: true,
      unavailable: false,
      orders: [
        { order_id: "7001&x=1", buyer_id: 55, buyer_company: "Kunde GmbH", buyer_name: "Jürgen", full_amount: 1234.5, already_paid: 100, order_date: "2026-02-03T08:00:00", invoice_number: "RE-9", memo: "fragile" },
        { order_id: 7002, buyer_id: null, buyer_name: "Anna", full_amount: 12, already_paid: null, order_date: "not a date", invoice_number: "", memo: "" },
      ],
    });
    orders.push({ ticket_id: other.id, connected: true, unavailable: true, orders: [{ order_id: 1, buyer_name: "Hidden" }] });
    await signIn(page, fake, SEED_USERS.agent);
    await openTicket(page, ticket);
    const bar = reader(page).getByRole("region", { name: "Afterbuy order" });
    await bar.waitFor();
    const order = bar.getByRole("link", { name: "7001&x=1" });
    const href = new URL((await order.getAttribute("href"))!);
    expect(href.origin + href.pathname).toBe("https://www.afterbuy.de/afterbuy/auktionsliste.aspx");
    expect([...href.searchParams]).toEqual([["art", "edit"], ["id", "7001&x=1"], ["rsposition", "0"], ["ref", "/afterbuy/auktionsliste.aspx"]]);
    expect(await order.getAttribute("target")).toBe("_blank");
    expect(await order.getAttribute("rel")).toContain("noreferrer");
    expect(await order.getAttribute("title")).toBe("Open the order in Afterbuy");
    const buyer = bar.getByRole("link", { name: "Jürgen" });
    expect(await buyer.getAttribute("href")).toBe("https://www.afterbuy.de/afterbuy/kaeufer.aspx?id=55&art=edit");
    await bar.getByText("Total: 1,234.50").waitFor();
    await bar.getByText("Invoice: RE-9").waitFor();
    await bar.getByText("1 of 2").waitFor();
    expect((await bar.getAttribute("title"))!.split("\n")).toEqual(["Buyer: 55 · Kunde GmbH", "Total: 1,234.50", "Paid: 100.00", "Date: Feb 3, 2026", "MEMO: fragile"]);
    await expectAccessible(page);

    await bar.getByRole("button", { name: "Next order" }).click();
    await bar.getByText("2 of 2").waitFor();
    await bar.getByRole("link", { name: "7002" }).waitFor();
    // No buyer id: the buyer is text; an invalid date and empty fields are left out.
    expect(await bar.getByRole("link", { name: "Anna" }).count()).toBe(0);
    expect(await bar.getByText("Invoice:").count()).toBe(0);
    expect((await bar.getAttribute("title"))!.split("\n")).toEqual(["Buyer: Anna", "Total: 12.00"]);
    expect(await bar.getByRole("button", { name: "Next order" }).isDisabled()).toBe(true);

    await openTicket(page, other);
    await expect.poll(async () => (await requests(control, `/api/v1/tickets/${other.id}/afterbuy-orders`)).length).toBe(1);
    await page.waitForLoadState("networkidle");
    expect(await reader(page).getByRole("region", { name: "Afterbuy order" }).count()).toBe(0);
  });

  test("files sent as links show their state; Revoke only where allowed, and a revoked link says so", async ({ page, fake, control }) => {
    const ticket = pickTicket(fake);
    const agent = fake.state.userByEmail(SEED_USERS.agent)!;
    const mira = fake.state.userByEmail(SEED_USERS.agent2)!;
    const later = new Date(Date.now() + 7 * 86_400_000).toISOString();
    const file = (id: string, rest: Partial<SharedFileRecord>): SharedFileRecord => ({
      id, ticket_id: ticket.id, filename: `${id}.pdf`, size: 2048, revoked: false, expires_at: later, downloads: 0, created_by: agent.id, ...rest,
    });
    fake.state.collection<SharedFileRecord>("sharedFiles").push(
      file("mine", { downloads: 1 }),
      file("miras", { created_by: mira.id, downloads: 3 }),
      file("old", { expires_at: new Date(Date.now() - 86_400_000).toISOString() }),
      file("gone", { revoked: true }),
    );
    await signIn(page, fake, SEED_USERS.agent);
    await openTicket(page, ticket);
    const section = reader(page).getByRole("region", { name: "Files sent as links" });
    const row = (name: string) => section.getByRole("listitem").filter({ hasText: `${name}.pdf` });
    await row("mine").getByText("downloaded 1 time").waitFor();
    await row("miras").getByText("downloaded 3 times").waitFor();
    await row("old").getByText("expired", { exact: true }).waitFor();
    await row("gone").getByText("revoked", { exact: true }).waitFor();
    expect(await row("mine").getByText(/^until /).count()).toBe(1);
    // Revoke: on one's own live link only (a colleague's, an expired and a revoked one have none).
    for (const name of ["miras", "old", "gone"]) expect(await row(name).getByRole("button", { name: "Revoke" }).count()).toBe(0);
    await expectAccessible(page);

    await row("mine").getByRole("button", { name: "Revoke" }).click();
    await toastText(page, "Link revoked").waitFor();
    await row("mine").getByText("revoked", { exact: true }).waitFor();
    expect(await row("mine").getByRole("button", { name: "Revoke" }).count()).toBe(0);
    expect((await requests(control, `/api/v1/tickets/${ticket.id}/shared-files/mine`)).map((r) => [r.method, r.status])).toEqual([["DELETE", 204]]);

    // A link that became a colleague's meanwhile: the server's refusal reads as its text, and the list is read again.
    const shared = fake.state.collection<SharedFileRecord>("sharedFiles");
    shared.push(file("moved", {}));
    await page.reload();
    await row("moved").getByRole("button", { name: "Revoke" }).waitFor({ timeout: 20_000 });
    shared.find((f) => f.id === "moved")!.created_by = mira.id;
    await row("moved").getByRole("button", { name: "Revoke" }).click();
    await toastText(page, "Only its author or an administrator can revoke the link.").waitFor();
    await expect.poll(() => row("moved").getByRole("button", { name: "Revoke" }).count()).toBe(0);

    // An administrator may revoke a colleague's link.
    await signIn(page, fake, SEED_USERS.admin);
    await openTicket(page, ticket);
    await row("miras").getByRole("button", { name: "Revoke" }).click();
    await row("miras").getByText("revoked", { exact: true }).waitFor();
    expect(shared.find((f) => f.id === "miras")!.revoked).toBe(true);
  });

  test("notes and files of the ticket: an upload and a note land on the ticket; a file above 25 MB is refused before any request", async ({ page, fake, control }) => {
    const ticket = pickTicket(fake);
    await signIn(page, fake, SEED_USERS.agent);
    await openTicket(page, ticket);
    const section = reader(page).getByRole("region", { name: "Notes and files for this ticket" });
    await section.getByRole("button", { name: "Upload file" }).waitFor();
    const uploads = async () => (await requests(control, "/api/v1/workspace-items/files")).filter((r) => r.method === "POST");

    const chooser = page.waitForEvent("filechooser");
    await section.getByRole("button", { name: "Upload file" }).click();
    await (await chooser).setFiles({ name: "too-big.bin", mimeType: "application/octet-stream", buffer: Buffer.alloc(26_214_401) });
    await section.getByRole("alert").getByText("The file is larger than 25 MB. Upload a smaller file.").waitFor();
    expect(await uploads()).toEqual([]);

    const again = page.waitForEvent("filechooser");
    await section.getByRole("button", { name: "Upload file" }).click();
    await (await again).setFiles({ name: "invoice copy.txt", mimeType: "text/plain", buffer: Buffer.from("Invoice 42") });
    await section.getByRole("link", { name: "invoice copy.txt" }).waitFor();
    await section.getByText("Scanned").waitFor();
    expect(await section.getByRole("alert").count()).toBe(0);
    const sent = await uploads();
    expect(sent).toHaveLength(1);
    expect(new URLSearchParams(sent[0]!.query).get("ticket_id")).toBe(ticket.id);
    expect(new URLSearchParams(sent[0]!.query).get("filename")).toBe("invoice copy.txt");
    expect(sent[0]!.headers["content-type"]).toBe("text/plain");

    await section.getByRole("button", { name: "New note" }).click();
    await section.getByRole("textbox", { name: "Title" }).fill("  Call notes ");
    await section.getByRole("textbox", { name: "Note text" }).fill("Customer called at 10.");
    await section.getByRole("button", { name: "Create note" }).click();
    const link = section.getByRole("link", { name: "Call notes" });
    await link.waitFor();
    const made = workspaceItemsOf(fake.state).find((x) => x.title === "Call notes")!;
    expect([made.kind, made.ticket_id, made.body]).toEqual(["note", ticket.id, "Customer called at 10."]);
    expect(new URL((await link.getAttribute("href"))!, fake.url).searchParams.get("item")).toBe(made.id);
    await expectAccessible(page);
  });

  test("a legal hold placed on the ticket keeps it from being purged until it is released", async ({ page, fake }) => {
    const ticket = pickTicket(fake);
    ticket.trash = { deleted_by: null, purge_at: new Date(Date.now() + 86_400_000).toISOString() };
    // A company hold shows too, but is released on the privacy page only.
    legalHoldsOf(fake.state).push({ id: "company-hold", reason: "Tax audit", ticket_id: null, created_at: new Date().toISOString(), released_at: null });
    await signIn(page, fake, SEED_USERS.admin);
    await openTicket(page, ticket);
    const section = reader(page).getByRole("region", { name: "Legal hold" });
    await section.getByText(HELD).waitFor();
    const rows = section.getByRole("listitem");
    await rows.filter({ hasText: "Tax audit" }).getByText(/^whole company, since /).waitFor();
    expect(await rows.filter({ hasText: "Tax audit" }).getByRole("button", { name: "Release" }).count()).toBe(0);
    legalHoldsOf(fake.state).find((h) => h.id === "company-hold")!.released_at = new Date().toISOString();
    await page.reload();
    await section.getByText(NOT_HELD).waitFor({ timeout: 20_000 });
    await expectAccessible(page);

    await section.getByRole("button", { name: "Hold ticket" }).click();
    const reason = section.getByRole("textbox", { name: "Reason" });
    await expect.poll(() => reason.evaluate((node) => node === document.activeElement)).toBe(true);
    await reason.fill("  Case 12 C 7/26 ");
    await section.getByRole("button", { name: "Place legal hold" }).click();
    await toastText(page, "Legal hold placed.").waitFor();
    await section.getByText(HELD).waitFor();
    const hold = legalHoldsOf(fake.state).find((h) => h.ticket_id === ticket.id && h.released_at === null)!;
    expect(hold.reason).toBe("Case 12 C 7/26");
    await rows.filter({ hasText: "Case 12 C 7/26" }).getByText(/^since /).waitFor();

    const banner = reader(page).locator("[data-trash-banner]");
    const dialog = page.getByRole("alertdialog", { name: "Permanently delete this ticket?" });
    await banner.getByRole("button", { name: "Delete permanently" }).click();
    await dialog.getByRole("button", { name: "Delete permanently" }).click();
    await toastText(page, "The ticket is under a legal hold: it can be purged only once the hold is released.").waitFor();
    expect(fake.state.ticket(ticket.id)).toBeDefined();

    await rows.filter({ hasText: "Case 12 C 7/26" }).getByRole("button", { name: "Release" }).click();
    await toastText(page, "Legal hold released.").waitFor();
    await section.getByText(NOT_HELD).waitFor();
    expect(hold.released_at).not.toBeNull();
    await banner.getByRole("button", { name: "Delete permanently" }).click();
    await dialog.getByRole("button", { name: "Delete permanently" }).click();
    await toastText(page, "Ticket permanently deleted").waitFor();
    expect(fake.state.ticket(ticket.id)).toBeUndefined();
  });

  test("people without the data-protection right see no legal hold and ask for none", async ({ page, fake, control }) => {
    const ticket = pickTicket(fake);
    await signIn(page, fake, SEED_USERS.agent);
    await openTicket(page, ticket);
    await reader(page).getByRole("region", { name: "Notes and files for this ticket" }).waitFor();
    await page.waitForLoadState("networkidle");
    expect(await reader(page).getByRole("region", { name: "Legal hold" }).count()).toBe(0);
    expect(await requests(control, "/api/v1/legal-holds")).toEqual([]);
  });
});
