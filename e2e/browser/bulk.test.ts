// Checked tickets and bulk actions in Chromium against the fake server: ranges and picks by mouse,
// the keys (Ctrl+A, Delete, Ctrl+D, Ctrl+Z), the confirmation rules, undo, the row menu and the
// colleagues reading a ticket.
import type { Page } from "playwright-core";
import { describe } from "vitest";
import { SEED_USERS } from "../fake-server/src/seed.js";
import { expectAccessible } from "./accessibility.js";
import { expect, openApp, requests, screenBuilt, signIn, test } from "./fixtures.js";

const rows = (page: Page) => page.locator("[data-ticket-row]");
const toolbar = (page: Page) => page.getByRole("toolbar", { name: "Actions for selected tickets" });
const box = (page: Page, id: string) => page.locator(`[data-ticket-row="${id}"] ~ [data-row-box]`);
const checkedIds = (page: Page) => page.locator("[data-row-frame][data-checked]").evaluateAll((nodes) => nodes.map((n) => n.getAttribute("data-row-frame")!));
const idsShown = (page: Page) => rows(page).evaluateAll((nodes) => nodes.map((n) => n.getAttribute("data-ticket-row")!));

async function openInbox(page: Page, search: string): Promise<string[]> {
  await openApp(page, `/?${search}`);
  await rows(page).first().waitFor({ timeout: 15_000 });
  // The rows are drawn in steps: the list is busy until every loaded row is drawn.
  await page.locator("[data-list-scroll][aria-busy=false]").waitFor({ timeout: 15_000 });
  return idsShown(page);
}

/** The main states of the screen pass through here: no serious or critical accessibility violation, wide and narrow. */
async function mainState(page: Page, name: string, open?: () => Promise<void>): Promise<void> {
  try {
    await expectAccessible(page, { open });
  } catch (error) {
    if (error instanceof Error) error.message = `${name}: ${error.message}`;
    throw error;
  }
}

const toastText = (page: Page, text: string | RegExp) => page.getByRole("region", { name: "Notifications" }).getByText(text);

describe.skipIf(!screenBuilt("/"))("bulk actions", () => {
  test("Shift extends a range from the last checked row, Ctrl picks one row and opens it", async ({ page, fake }) => {
    await signIn(page, fake, SEED_USERS.admin);
    await page.setViewportSize({ width: 1280, height: 900 });
    const ids = await openInbox(page, "view=all&status=any");
    await box(page, ids[1]!).click();
    await box(page, ids[4]!).click({ modifiers: ["Shift"] });
    await expect.poll(() => checkedIds(page)).toEqual(ids.slice(1, 5));
    await expect.poll(() => toolbar(page).getByText("Selected 4").isVisible()).toBe(true);
    // A change of width keeps the list, and with it the checked rows.
    await mainState(page, "picked rows", async () => {
      await expect.poll(() => checkedIds(page)).toEqual(ids.slice(1, 5));
    });

    // Ctrl+click on a row picks it and opens it; Shift+click on a row extends from the anchor and opens.
    await rows(page).nth(7).click({ modifiers: ["Control"] });
    await expect.poll(() => page.url()).toContain(`ticket=${ids[7]}`);
    await expect.poll(() => checkedIds(page)).toEqual([...ids.slice(1, 5), ids[7]]);
    await rows(page).nth(9).click({ modifiers: ["Shift"] });
    await expect.poll(() => checkedIds(page)).toEqual([...ids.slice(1, 5), ids[7], ids[8], ids[9]]);
    await expect.poll(() => page.url()).toContain(`ticket=${ids[9]}`);

    // Escape clears; a plain click opens without checking.
    await page.keyboard.press("Escape");
    await expect.poll(() => checkedIds(page)).toEqual([]);
    expect(await toolbar(page).count()).toBe(0);
  });

  test("Ctrl+A checks every loaded row, but in a text field it selects the text", async ({ page, fake }) => {
    await signIn(page, fake, SEED_USERS.admin);
    const ids = await openInbox(page, "view=all&status=any");
    // The list's search box when the page has one, else a field in the list header standing in for it.
    let field = page.getByRole("searchbox").first();
    if ((await field.count()) === 0) {
      await page.locator("section h2").first().evaluate((heading) => {
        const input = document.createElement("input");
        input.type = "search";
        input.value = "refund";
        input.setAttribute("aria-label", "Stand-in search");
        heading.after(input);
      });
      field = page.getByRole("searchbox", { name: "Stand-in search" });
    } else {
      await field.fill("refund");
    }
    await field.focus();
    await page.keyboard.press("Control+A");
    expect(await field.evaluate((input: HTMLInputElement) => [input.selectionStart, input.selectionEnd])).toEqual([0, 6]);
    expect(await checkedIds(page)).toEqual([]);

    await rows(page).first().focus();
    await page.keyboard.press("Control+A");
    await expect.poll(async () => (await checkedIds(page)).length).toBe(ids.length);
    expect(await page.getByRole("checkbox", { name: "Select all loaded" }).first().isChecked()).toBe(true);
    await expect.poll(() => toolbar(page).getByRole("button", { name: "Select all in this list" }).isVisible()).toBe(true);
  });

  test("Delete with picked rows asks nothing, undo through the toast and Ctrl+Z brings them back", async ({ page, fake, control }) => {
    await signIn(page, fake, SEED_USERS.admin);
    const ids = await openInbox(page, "view=all&status=any");
    await box(page, ids[0]!).click();
    await box(page, ids[1]!).click();
    await page.keyboard.press("Delete");
    await expect.poll(() => toastText(page, "Deleted 2 tickets").isVisible()).toBe(true);
    expect(await page.getByRole("alertdialog").count()).toBe(0);
    await expect.poll(async () => (await idsShown(page)).includes(ids[0]!)).toBe(false);
    expect(fake.state.ticket(ids[0]!)!.trash).not.toBeNull();
    const sent = (await requests(control, "/api/v1/tickets/bulk")).at(-1)!;
    expect(JSON.parse(sent.body)).toEqual({ action: "trash", tickets: [{ id: ids[0], version: 1 }, { id: ids[1], version: 1 }] });

    // The toast's Undo restores with the versions the trash answered.
    await page.getByRole("button", { name: "Undo (Ctrl+Z)" }).click();
    await expect.poll(() => toastText(page, "Restored 2 tickets").isVisible()).toBe(true);
    await expect.poll(async () => (await idsShown(page)).includes(ids[0]!)).toBe(true);
    const undo = JSON.parse((await requests(control, "/api/v1/tickets/bulk")).at(-1)!.body);
    expect(undo).toEqual({ action: "restore", tickets: [{ id: ids[0], version: 2 }, { id: ids[1], version: 2 }] });
    expect(fake.state.ticket(ids[0]!)!.trash).toBeNull();

    // Ctrl+Z runs the newest toast's undo.
    await page.keyboard.press("Escape");
    await box(page, ids[2]!).click();
    await page.keyboard.press("Delete");
    await expect.poll(() => toastText(page, "Deleted 1 ticket").isVisible()).toBe(true);
    await rows(page).first().focus();
    await page.keyboard.press("Control+Z");
    await expect.poll(() => fake.state.ticket(ids[2]!)!.trash).toBeNull();
  });

  test("with the whole list chosen Delete asks first; forever-deletion always asks", async ({ page, fake, control }) => {
    await signIn(page, fake, SEED_USERS.admin);
    await openInbox(page, "view=all&status=any");
    await page.getByRole("checkbox", { name: "Select all loaded" }).first().click();
    await toolbar(page).getByRole("button", { name: "Select all in this list" }).click();
    await expect.poll(() => toolbar(page).getByText("All in this list selected").isVisible()).toBe(true);
    await page.keyboard.press("Delete");
    const dialog = page.getByRole("alertdialog");
    await expect.poll(() => dialog.isVisible()).toBe(true);
    expect(await dialog.getByRole("heading").textContent()).toBe("Delete all tickets in this list (up to 1000)?");
    await mainState(page, "confirmation", async () => {
      if ((await dialog.count()) > 0) return;
      await page.getByRole("checkbox", { name: "Select all loaded" }).first().click();
      await toolbar(page).getByRole("button", { name: "Select all in this list" }).click();
      await expect.poll(() => toolbar(page).getByText("All in this list selected").isVisible()).toBe(true);
      await page.keyboard.press("Delete");
      await expect.poll(() => dialog.isVisible()).toBe(true);
    });
    await dialog.getByRole("button", { name: "Cancel" }).click();
    await expect.poll(() => dialog.count()).toBe(0);
    expect(fake.state.data.tickets.filter((t) => t.trash !== null).length).toBeLessThan(fake.state.data.tickets.length / 2);

    // A confirmed action for the whole list carries exactly the parameters the rows were fetched with.
    await toolbar(page).getByRole("button", { name: "Read" }).click();
    await page.getByRole("menuitem", { name: "Mark as read" }).click();
    await dialog.getByRole("button", { name: "Confirm" }).click();
    await expect.poll(() => toastText(page, /^Marked as read: \d+$/).isVisible()).toBe(true);
    const listed = (await requests(control, "/api/v1/tickets")).filter((r) => r.path === "/api/v1/tickets")[0]!;
    const fetched = Object.fromEntries([...new URLSearchParams(listed.query)].filter(([name]) => name !== "limit" && name !== "cursor"));
    const body = JSON.parse((await requests(control, "/api/v1/tickets/bulk")).at(-1)!.body);
    expect(body.action).toBe("read");
    expect(body.tickets).toBeUndefined();
    expect(Object.fromEntries(Object.entries(body.filter).map(([name, value]) => [name, String(value)]))).toEqual(fetched);

    // In the trash, deleting forever one picked ticket asks too.
    const ids = await openInbox(page, "view=all&trash=1");
    await box(page, ids[0]!).click();
    await toolbar(page).getByRole("button", { name: "Delete forever" }).click();
    await expect.poll(() => dialog.isVisible()).toBe(true);
    expect(await dialog.getByRole("heading").textContent()).toBe("Delete 1 ticket forever?");
    await dialog.getByRole("button", { name: "Delete permanently" }).click();
    await expect.poll(() => toastText(page, "Deleted forever: 1 ticket").isVisible()).toBe(true);
    expect(fake.state.ticket(ids[0]!)).toBeUndefined();
  });

  test("resolving in a list of open tickets removes the rows at once", async ({ page, fake }) => {
    await signIn(page, fake, SEED_USERS.admin);
    const ids = await openInbox(page, "view=all&status=open");
    await box(page, ids[0]!).click();
    await box(page, ids[1]!).click();
    // The list's refetch is held: the rows must leave before the server's new list arrives.
    let release!: () => void;
    const held = new Promise<void>((resolve) => (release = resolve));
    await page.route(/\/api\/v1\/tickets\?.*status=open/, async (route) => {
      await held;
      await route.continue();
    });
    await page.keyboard.press("Control+D");
    await expect.poll(async () => (await idsShown(page)).slice(0, 2)).not.toContain(ids[0]);
    expect(await idsShown(page)).not.toContain(ids[1]);
    expect(fake.state.ticket(ids[0]!)!.status).toBe("resolved");
    release();
    await expect.poll(() => toastText(page, "Status changed for 2 tickets").isVisible()).toBe(true);
  });

  test("the row menu's changes show in the row", async ({ page, fake }) => {
    await signIn(page, fake, SEED_USERS.admin);
    await page.setViewportSize({ width: 1280, height: 900 });
    const ids = await openInbox(page, "view=all&status=any");
    const ticket = fake.state.ticket(ids[0]!)!;
    ticket.priority = "normal";
    ticket.read_by.push(fake.state.person(SEED_USERS.admin)!.id);
    await page.reload();
    await rows(page).first().waitFor();
    await page.getByRole("button", { name: `Actions for ticket #${ticket.number}` }).click();
    const menu = page.getByRole("menu");
    // A change of width closes the menu: it is opened again for each.
    await mainState(page, "row menu", async () => {
      if (!(await menu.isVisible())) await page.getByRole("button", { name: `Actions for ticket #${ticket.number}` }).click();
      await menu.waitFor();
    });
    await menu.getByRole("menuitem", { name: "Priority" }).click();
    await page.getByRole("menuitemcheckbox", { name: "Urgent" }).click();
    await expect.poll(() => page.locator(`[data-ticket-row="${ticket.id}"] [data-priority]`).getAttribute("data-priority")).toBe("urgent");
    expect(ticket.priority).toBe("urgent");

    // The right mouse button opens the same menu.
    await rows(page).first().click({ button: "right" });
    await page.getByRole("menuitem", { name: "Mark as unread" }).click();
    await expect.poll(() => page.locator(`[data-ticket-row="${ticket.id}"]`).getAttribute("data-unread")).toBe("true");
    // Focus returns to the row's menu button after the menu closes from its button.
    await page.getByRole("button", { name: `Actions for ticket #${ticket.number}` }).click();
    await page.keyboard.press("Escape");
    await expect.poll(() => page.evaluate(() => document.activeElement?.getAttribute("aria-label"))).toBe(`Actions for ticket #${ticket.number}`);
  });

  test("shows the colleagues reading a ticket, as the server reports them", async ({ page, fake }) => {
    await signIn(page, fake, SEED_USERS.admin);
    const ids = await openInbox(page, "view=all&status=any");
    const mira = fake.state.person(SEED_USERS.agent2)!;
    fake.state.data.viewing.set(ids[2]!, new Map([[mira.id, fake.state.clock()]]));
    // The viewers are read every 15 seconds.
    await expect
      .poll(() => page.locator(`[data-ticket-row="${ids[2]}"]`).getAttribute("data-viewed"), { timeout: 30_000 })
      .toBe("true");
    expect(await page.locator(`[data-ticket-row="${ids[2]}"]`).getByText("(read by Mira Kowalski)").isVisible()).toBe(true);
  });
});
