// The ticket reader in Chromium against the fake server: the thread with notes woven in, mark read,
// the outbox while it sends, the keys (Delete, Ctrl+W) and where they stay silent, a version conflict,
// trash, undo, restore and purge, the history's pages, more than a hundred notes, a mention, and a
// change of window width that keeps a note being edited and a half-written forward.
import type { Page } from "playwright-core";
import { describe } from "vitest";
import type { Ticket } from "../fake-server/src/data.js";
import type { SentMailRecord } from "../fake-server/src/routes/outgoing.js";
import type { OutboxRecord, TicketEvent, TicketNote } from "../fake-server/src/routes/reader.js";
import { SEED_USERS } from "../fake-server/src/seed.js";
import type { RunningFakeServer } from "../fake-server/src/serve.js";
import { expectAccessible } from "./accessibility.js";
import { expect, openApp, requests, screenBuilt, signIn, test } from "./fixtures.js";

/** A live ticket with at least two messages, open, assigned to nobody in particular. */
function pickTicket(fake: RunningFakeServer): Ticket {
  const { tickets, messages } = fake.state.data;
  const t = tickets.find((x) => !x.trash && !x.newsletter && x.status === "open" && messages.filter((m) => m.ticket_id === x.id).length >= 2);
  if (!t) throw new Error("the seed has no open ticket with two messages");
  return t;
}

const reader = (page: Page) => page.locator("section[data-reader]");
const toastText = (page: Page, text: string | RegExp) => page.getByRole("region", { name: "Notifications" }).getByText(text);

async function openTicket(page: Page, ticket: Ticket): Promise<void> {
  await openApp(page, `/?view=all&status=any&ticket=${ticket.id}`);
  await reader(page).getByRole("heading", { level: 2, name: ticket.subject }).waitFor({ timeout: 20_000 });
}

function note(fake: RunningFakeServer, ticket: Ticket, body: string, at: string, author = "u-none"): TicketNote {
  const n: TicketNote = { id: `note-${body}`, ticket_id: ticket.id, author_id: author, body, mentions: [], version: 1, created_at: at, updated_at: at };
  fake.state.collection<TicketNote>("notes").push(n);
  return n;
}

describe.skipIf(!screenBuilt("/"))("ticket reader", () => {
  test("shows the thread with notes between the messages, marks the ticket read once, passes the accessibility check", async ({ page, fake, control }) => {
    const ticket = pickTicket(fake);
    const messages = fake.state.data.messages.filter((m) => m.ticket_id === ticket.id);
    const before = new Date(Date.parse(messages[1]!.sent_at) - 1000).toISOString();
    note(fake, ticket, "between", before);
    note(fake, ticket, "after all", new Date(Date.parse(messages.at(-1)!.sent_at) + 1000).toISOString());
    await signIn(page, fake, SEED_USERS.agent);
    await openTicket(page, ticket);
    const thread = reader(page).getByRole("feed", { name: "Conversation" });
    await thread.locator("[data-note]").nth(1).waitFor();
    const order = await thread.locator("[data-message], [data-note]").evaluateAll((nodes) => nodes.map((n) => n.getAttribute("data-message") ? "m" : n.getAttribute("data-note")));
    expect(order.slice(0, 3)).toEqual(["m", "note-between", "m"]);
    expect(order.at(-1)).toBe("note-after all");
    // Only the latest message starts open.
    await expect.poll(() => thread.getByRole("button", { name: /^Collapse message from / }).count()).toBe(1);
    await expectAccessible(page);

    // Details open and closed again, and a later refetch of the card, do not mark it read again.
    await reader(page).getByRole("button", { name: "Show details" }).click();
    await reader(page).locator("[data-details]").waitFor();
    await expectAccessible(page);
    await page.reload();
    await reader(page).getByRole("heading", { level: 2, name: ticket.subject }).waitFor({ timeout: 20_000 });
    // A reload is a new page: one more mark. The choice of the details panel is kept.
    await reader(page).locator("[data-details]").waitFor();
    await expect.poll(async () => (await requests(control, `/api/v1/tickets/${ticket.id}/read`)).filter((r) => r.method === "PUT").length).toBe(2);
  });

  test("asks the card again every 3 s while a reply is on its way and stops once it is sent", async ({ page, fake, control }) => {
    const ticket = pickTicket(fake);
    fake.state.collection<OutboxRecord>("outbox").push({
      id: "out-1",
      ticket_id: ticket.id,
      status: "queued",
      kind: "reply",
      by_rule: false,
      to: ["customer@example.test"],
      last_error: null,
      body_text: "On its way",
      steps: ["queued", "sending", "sent"],
    });
    await signIn(page, fake, SEED_USERS.agent);
    await openTicket(page, ticket);
    const entry = reader(page).getByRole("article", { name: "Reply on its way" });
    await entry.getByText("Sent", { exact: true }).waitFor({ timeout: 30_000 });
    const cardReads = async () => (await requests(control, `/api/v1/tickets/${ticket.id}`)).filter((r) => r.method === "GET" && r.path === `/api/v1/tickets/${ticket.id}`).length;
    const reads = await cardReads();
    // The presence heartbeat comes every 20 s: by its second beat, polling would have asked six more times.
    const beats = async () => (await requests(control, `/api/v1/tickets/${ticket.id}/viewing`)).filter((r) => r.method === "PUT").length;
    const beatsNow = await beats();
    await expect.poll(beats, { timeout: 45_000, interval: 1000 }).toBeGreaterThan(beatsNow);
    expect(await cardReads()).toBe(reads);
  });

  test("Delete typed in a field or pressed in a dialog never trashes; on the page it does, with undo", async ({ page, fake, control }) => {
    const ticket = pickTicket(fake);
    await signIn(page, fake, SEED_USERS.admin);
    await openTicket(page, ticket);
    await reader(page).getByRole("button", { name: "Show details" }).click();
    const tag = reader(page).getByRole("textbox", { name: "New tag" });
    await tag.fill("abc");
    await tag.press("Home");
    await tag.press("Delete");
    expect(await tag.inputValue()).toBe("bc");
    const note = reader(page).getByRole("combobox", { name: "Internal note text" });
    await note.fill("x");
    await note.press("Delete");
    // A dialog open over the reader: Delete goes to it.
    await page.evaluate(() => {
      const dialog = document.createElement("dialog");
      dialog.id = "probe";
      dialog.innerHTML = "<button>Inside</button>";
      document.body.append(dialog);
      dialog.showModal();
    });
    await page.keyboard.press("Delete");
    await page.evaluate(() => document.getElementById("probe")?.remove());
    expect((await requests(control, `/api/v1/tickets/${ticket.id}`)).filter((r) => r.method === "DELETE")).toEqual([]);

    await reader(page).getByRole("heading", { level: 2 }).click();
    await page.keyboard.press("Delete");
    await toastText(page, "Ticket moved to trash").waitFor();
    await expect.poll(() => fake.state.ticket(ticket.id)?.trash).toBeTruthy();
    await page.getByRole("button", { name: /^Undo/ }).click();
    await toastText(page, "Ticket restored").waitFor();
    await expect.poll(() => fake.state.ticket(ticket.id)?.trash).toBeNull();
  });

  test("restores from the trash, and purges only after the confirmation", async ({ page, fake }) => {
    const ticket = pickTicket(fake);
    ticket.trash = { deleted_by: fake.state.data.users[1]!.id, purge_at: new Date(Date.now() + 86400_000 * 10).toISOString() };
    await signIn(page, fake, SEED_USERS.admin);
    await openTicket(page, ticket);
    const banner = reader(page).locator("[data-trash-banner]");
    await banner.getByText(/^In trash: deleted by /).waitFor();
    await expectAccessible(page);
    await banner.getByRole("button", { name: "Restore" }).click();
    await toastText(page, "Ticket restored").waitFor();
    await expect.poll(() => fake.state.ticket(ticket.id)?.trash).toBeNull();

    ticket.trash = { deleted_by: null, purge_at: new Date(Date.now() + 86400_000).toISOString() };
    ticket.version++;
    await page.reload();
    await banner.getByText(/Unknown user/).waitFor({ timeout: 20_000 });
    await banner.getByRole("button", { name: "Delete permanently" }).click();
    const dialog = page.getByRole("alertdialog", { name: "Permanently delete this ticket?" });
    await dialog.waitFor();
    // Delete in the dialog does nothing to the ticket; Cancel keeps it.
    await page.keyboard.press("Delete");
    await dialog.getByRole("button", { name: "Cancel" }).click();
    expect(fake.state.ticket(ticket.id)).toBeDefined();
    await banner.getByRole("button", { name: "Delete permanently" }).click();
    await dialog.getByRole("button", { name: "Delete permanently" }).click();
    await toastText(page, "Ticket permanently deleted").waitFor();
    expect(fake.state.ticket(ticket.id)).toBeUndefined();
  });

  test("a change answered 412 shows the conflict text and the server's value", async ({ page, fake }) => {
    const ticket = pickTicket(fake);
    ticket.priority = "normal";
    await signIn(page, fake, SEED_USERS.admin);
    await openTicket(page, ticket);
    await reader(page).getByRole("button", { name: "Show details" }).click();
    const priority = reader(page).getByRole("combobox", { name: "Priority" });
    await expect.poll(() => priority.textContent()).toContain("Normal");
    // A colleague changes the ticket meanwhile.
    ticket.priority = "high";
    ticket.version++;
    await priority.click();
    await page.getByRole("listbox").getByRole("option", { name: "Urgent" }).click();
    await reader(page).getByRole("alert").getByText("A colleague just changed this ticket. The current version is shown — check it and try again.").waitFor();
    await expect.poll(() => priority.textContent()).toContain("High");
    expect(fake.state.ticket(ticket.id)?.priority).toBe("high");
    await reader(page).getByRole("button", { name: "Dismiss message" }).click();
    expect(await reader(page).getByRole("alert").count()).toBe(0);
  });

  test("Ctrl+W opens the reply window, but not from a text field", async ({ page, fake }) => {
    const ticket = pickTicket(fake);
    await signIn(page, fake, SEED_USERS.agent);
    await openTicket(page, ticket);
    const windowOpen = () => page.locator("[data-reply-window] > [data-open]").count();
    await reader(page).getByRole("combobox", { name: "Internal note text" }).focus();
    await page.keyboard.press("Control+W");
    expect(await windowOpen()).toBe(0);
    await reader(page).getByRole("heading", { level: 2 }).click();
    await page.keyboard.press("Control+W");
    await expect.poll(windowOpen).toBe(1);
    expect(await reader(page).getByRole("button", { name: "Reply", exact: true }).getAttribute("aria-pressed")).toBe("true");
    // The backdrop, under the window (the composer inside has a close button of the same name).
    await page.locator("[data-reply-window]").getByRole("button", { name: "Collapse reply" }).first().dispatchEvent("click");
    await expect.poll(windowOpen).toBe(0);
  });

  test("pages through the history, 100 events at a time", async ({ page, fake }) => {
    const ticket = pickTicket(fake);
    const events = fake.state.collection<TicketEvent>("ticketEvents");
    for (let i = 0; i < 130; i++) {
      events.push({ id: `ev-${i}`, ticket_id: ticket.id, type: i === 0 ? "mystery" : "status_changed", actor: { type: "rule", id: null }, payload: { from: "open", to: "pending" }, created_at: new Date(Date.now() - i * 60_000).toISOString() });
    }
    await signIn(page, fake, SEED_USERS.agent);
    await openTicket(page, ticket);
    await reader(page).getByRole("button", { name: "Change history" }).click();
    const rows = reader(page).locator("[data-event]");
    await expect.poll(() => rows.count()).toBe(100);
    await reader(page).getByText("change “mystery”").waitFor();
    await reader(page).getByRole("button", { name: "Show more" }).click();
    // 130 recorded, plus the ticket's creation and its messages.
    await expect.poll(() => rows.count()).toBeGreaterThan(130);
    expect(await reader(page).getByRole("button", { name: "Show more" }).count()).toBe(0);
  });

  test("shows more than a hundred notes, and a mention reaches the colleague", async ({ page, fake, control }) => {
    const ticket = pickTicket(fake);
    const first = Date.parse(fake.state.data.messages.find((m) => m.ticket_id === ticket.id)!.sent_at);
    for (let i = 0; i < 120; i++) note(fake, ticket, `old ${i}`, new Date(first - (200 - i) * 1000).toISOString());
    await signIn(page, fake, SEED_USERS.agent);
    await openTicket(page, ticket);
    await expect.poll(() => reader(page).locator("[data-note]").count(), { timeout: 20_000 }).toBe(120);

    await expectAccessible(page);
    const mira = fake.state.userByEmail(SEED_USERS.agent2)!;
    const field = reader(page).getByRole("combobox", { name: "Internal note text" });
    await field.click();
    await page.keyboard.type(`Please check @${mira.name.slice(0, 3)}`);
    const option = page.getByRole("listbox", { name: "Mention a colleague" }).getByRole("option", { name: new RegExp(mira.name) });
    await option.waitFor();
    await page.keyboard.press("Enter");
    expect(await field.inputValue()).toBe(`Please check @${mira.name} `);
    await page.keyboard.type("today");
    await reader(page).getByRole("button", { name: "Add note" }).click();
    await expect.poll(() => field.inputValue()).toBe("");
    const saved = () => fake.state.collection<TicketNote>("notes").filter((n) => n.ticket_id === ticket.id && n.body === `Please check @${mira.name} today`);
    await expect.poll(() => saved().length).toBe(1);
    expect(saved()[0]!.mentions).toEqual([mira.id]);
    expect(fake.state.data.notifications.some((n) => n.user_id === mira.id && n.type === "mention" && n.ticket_id === ticket.id)).toBe(true);
    await reader(page).getByText(`Mentioned: ${mira.name}`).waitFor();

    // The same text once more is a second note, not a replay of the first.
    await field.fill("Same text");
    await reader(page).getByRole("button", { name: "Add note" }).click();
    await expect.poll(() => field.inputValue()).toBe("");
    await field.fill("Same text");
    await reader(page).getByRole("button", { name: "Add note" }).click();
    await expect.poll(() => fake.state.collection<TicketNote>("notes").filter((n) => n.body === "Same text").length).toBe(2);
    const posts = (await requests(control, `/api/v1/tickets/${ticket.id}/notes`)).filter((r) => r.method === "POST");
    expect(new Set(posts.map((r) => r.headers["idempotency-key"])).size).toBe(posts.length);
  });

  test("a change of window width keeps a note being edited, a begun note and a half-written forward", async ({ page, fake }) => {
    const ticket = pickTicket(fake);
    const agent = fake.state.userByEmail(SEED_USERS.agent)!;
    const last = fake.state.data.messages.filter((m) => m.ticket_id === ticket.id).at(-1)!;
    note(fake, ticket, "parcel", new Date(Date.parse(last.sent_at) + 1000).toISOString(), agent.id);
    await page.setViewportSize({ width: 1280, height: 800 });
    await signIn(page, fake, SEED_USERS.agent);
    await openTicket(page, ticket);
    await page.locator("[data-layout=wide]").waitFor();

    const card = reader(page).locator('[data-note="note-parcel"]');
    await card.getByRole("button", { name: "Edit note" }).click();
    const edited = card.getByRole("combobox", { name: "Edit internal note" });
    await edited.fill("Parcel left on Monday, tracking sent");
    const begun = reader(page).getByRole("combobox", { name: "Internal note text" });
    await begun.fill("Warehouse asked about the second parcel");

    await reader(page).getByRole("toolbar", { name: "Ticket actions" }).getByRole("button", { name: "Forward", exact: true }).click();
    const dialog = page.getByRole("dialog", { name: "Forward the whole thread" });
    await dialog.waitFor();
    const to = dialog.getByLabel("To", { exact: true });
    await to.fill("boss@example.test");
    const comment = dialog.getByRole("textbox", { name: "Comment" });
    await comment.fill("Please have a look.");
    const commentText = () => comment.evaluate((node) => (node instanceof HTMLTextAreaElement ? node.value : node.textContent));

    for (const [width, layout] of [[600, "narrow"], [1280, "wide"]] as const) {
      await page.setViewportSize({ width, height: 800 });
      await page.locator(`[data-layout=${layout}]`).waitFor();
      // Still the open modal dialog (in the top layer), with what was typed.
      expect(await dialog.evaluate((node) => node.matches(":modal"))).toBe(true);
      expect(await to.inputValue()).toBe("boss@example.test");
      expect(await commentText()).toBe("Please have a look.");
      expect(await edited.inputValue()).toBe("Parcel left on Monday, tracking sent");
      expect(await begun.inputValue()).toBe("Warehouse asked about the second parcel");
    }

    // What was kept is the forms' own state: the forward and the edited note go out as typed.
    await dialog.getByRole("button", { name: "Forward", exact: true }).click();
    await toastText(page, "Forwarded").waitFor({ timeout: 20_000 });
    await dialog.waitFor({ state: "detached" });
    expect(fake.state.collection<SentMailRecord>("sentMail")[0]?.body).toMatchObject({ thread: true, to: ["boss@example.test"], body_text: "Please have a look." });
    await card.getByRole("button", { name: "Save note" }).click();
    await expect.poll(() => fake.state.collection<TicketNote>("notes").find((n) => n.id === "note-parcel")?.body).toBe("Parcel left on Monday, tracking sent");
    expect(await begun.inputValue()).toBe("Warehouse asked about the second parcel");
  }, 120_000);
});
