// The inbox in Chromium against the fake server: paging, the placeholder list while another loads,
// the two layouts, a colleague's change and deletion arriving through the change feed, the bell, the rows' icons.
import type { Page } from "playwright-core";
import { describe } from "vitest";
import { SEED_USERS } from "../fake-server/src/seed.js";
import { selectTickets } from "../fake-server/src/routes/main.js";
import { expect, openApp, requests, screenBuilt, signIn, test } from "./fixtures.js";

const rows = (page: Page) => page.locator("[data-ticket-row]");

async function openInbox(page: Page, search: string): Promise<void> {
  await openApp(page, `/?${search}`);
  await rows(page).first().waitFor({ timeout: 15_000 });
}

describe.skipIf(!screenBuilt("/"))("inbox", () => {
  test("loads the next page near the end of the list and stops after the last", async ({ page, fake, control }) => {
    fake.state.reset({ tickets: 130 });
    await signIn(page, fake, SEED_USERS.admin);
    const admin = fake.state.person(SEED_USERS.admin)!;
    const expected = selectTickets(fake.state, new URLSearchParams({ view: "all", status: "any" }), admin);
    expect(typeof expected === "string" ? 0 : expected.length).toBeGreaterThan(100);
    const total = (expected as unknown[]).length;

    await openInbox(page, "view=all&status=any");
    await expect.poll(() => rows(page).count()).toBe(50);
    for (let round = 0; round < 6 && (await rows(page).count()) < total; round += 1) {
      const before = await rows(page).count();
      await page.locator("[data-list-scroll]").evaluate((area) => area.scrollTo({ top: area.scrollHeight }));
      await expect.poll(() => rows(page).count(), { timeout: 10_000 }).toBeGreaterThan(before);
    }
    expect(await rows(page).count()).toBe(total);
    await page.locator("[data-list-scroll]").evaluate((area) => area.scrollTo({ top: area.scrollHeight }));
    await page.waitForTimeout(500);
    const lists = (await requests(control, "/api/v1/tickets")).filter((r) => r.path === "/api/v1/tickets");
    const cursors = new Set(lists.map((r) => new URLSearchParams(r.query).get("cursor")));
    expect(cursors.size).toBe(Math.ceil(total / 50));
    for (const r of lists) expect(new URLSearchParams(r.query).get("limit")).toBe("50");
  });

  test("keeps the old list on screen while a new one loads", async ({ page, fake }) => {
    await signIn(page, fake, SEED_USERS.admin);
    await openInbox(page, "view=all");
    const firstBefore = await rows(page).first().getAttribute("data-ticket-row");
    let release!: () => void;
    const held = new Promise<void>((resolve) => (release = resolve));
    await page.route(/\/api\/v1\/tickets\?.*view=unassigned/, async (route) => {
      await held;
      await route.continue();
    });
    await page.getByRole("navigation", { name: "Ticket lists" }).getByRole("button", { name: "Unassigned", exact: true }).click();
    await expect.poll(() => page.url()).toContain("view=unassigned");
    expect(await rows(page).first().getAttribute("data-ticket-row")).toBe(firstBefore);
    await expect(page.getByRole("heading", { name: "Unassigned", level: 2 }).isVisible()).resolves.toBe(true);
    release();
    await expect.poll(async () => page.locator("[data-list-scroll]").getAttribute("aria-busy")).toBe("false");
    const admin = fake.state.person(SEED_USERS.admin)!;
    const unassigned = selectTickets(fake.state, new URLSearchParams({ view: "unassigned", stage: "active" }), admin) as Array<{ id: string }>;
    // The rows are drawn in steps: wait for the whole first page.
    await expect.poll(() => rows(page).count()).toBe(Math.min(50, unassigned.length));
    const shown = await rows(page).evaluateAll((nodes) => nodes.map((node) => node.getAttribute("data-ticket-row")));
    const ids = new Set(unassigned.map((t) => t.id));
    expect(shown.every((id) => ids.has(id!))).toBe(true);
    expect(shown).not.toContain(firstBefore);
  });

  test("arranges three panes in a wide window and one column in a narrow one", async ({ page, fake }) => {
    await signIn(page, fake, SEED_USERS.admin);
    await page.setViewportSize({ width: 1280, height: 800 });
    await openInbox(page, "view=all");
    expect(await page.locator("[data-layout=wide]").count()).toBe(1);
    const divider = page.getByRole("separator", { name: "Resize navigation panel" });
    expect(await divider.getAttribute("aria-valuenow")).toBe("240");
    await divider.focus();
    await page.keyboard.press("Shift+ArrowRight");
    expect(await divider.getAttribute("aria-valuenow")).toBe("288");
    await expect.poll(() => page.evaluate(() => localStorage.getItem("corvane.inbox.navigation-width"))).toBe("288");
    await page.keyboard.press("0");
    expect(await divider.getAttribute("aria-valuenow")).toBe("240");
    // The wide list shows its column headings, and rows are table lines: the group and status leave
    // the subject cell for their columns, the full date replaces the relative one.
    expect(await page.getByText("Attachment size").isVisible()).toBe(true);
    const firstRow = rows(page).first();
    expect(await firstRow.locator("[data-status]").isVisible()).toBe(false);
    const rowBox = (await firstRow.boundingBox())!;
    expect(rowBox.height).toBeLessThan(60);

    await page.setViewportSize({ width: 600, height: 800 });
    await expect.poll(() => page.locator("[data-layout=narrow]").count()).toBe(1);
    expect(await page.getByRole("separator").count()).toBe(0);
    expect(await rows(page).first().locator("[data-status]").isVisible()).toBe(true);
    await rows(page).first().click();
    await expect.poll(() => page.url()).toContain("ticket=");
    // The list stays laid out under the open ticket, out of sight, so that Back finds it where it was.
    expect(await rows(page).first().isVisible()).toBe(false);
    await page.getByRole("button", { name: "Back" }).click();
    await rows(page).first().waitFor({ state: "visible" });
  });

  test("a colleague's change reaches the list through the change feed", async ({ page, fake, control }) => {
    await signIn(page, fake, SEED_USERS.admin);
    await openInbox(page, "view=all");
    const id = (await rows(page).nth(2).getAttribute("data-ticket-row"))!;
    const answer = await control.post("/__test/colleague", { as: SEED_USERS.agent2, action: "change", ticket_id: id, fields: { subject: "Changed by a colleague" } });
    expect(answer.status).toBe(200);
    await expect.poll(() => page.locator(`[data-ticket-row="${id}"]`).textContent(), { timeout: 20_000 }).toContain("Changed by a colleague");
  });

  test("deleting the open ticket moves to the next one with a notice", async ({ page, fake, control }) => {
    await signIn(page, fake, SEED_USERS.admin);
    await openInbox(page, "view=all");
    const ids = await rows(page).evaluateAll((nodes) => nodes.slice(0, 3).map((node) => node.getAttribute("data-ticket-row")!));
    await rows(page).nth(1).click();
    await expect.poll(() => new URL(page.url()).searchParams.get("ticket")).toBe(ids[1]);
    await control.post("/__test/colleague", { as: SEED_USERS.agent2, action: "delete", ticket_id: ids[1] });
    await expect.poll(() => new URL(page.url()).searchParams.get("ticket"), { timeout: 20_000 }).toBe(ids[2]);
    await page.getByText("Ticket deleted").first().waitFor();
    expect(await page.locator(`[data-ticket-row="${ids[1]}"]`).count()).toBe(0);
  });

  test("the bell counts unread notifications and its panel opens a notification's ticket", async ({ page, fake, control }) => {
    await signIn(page, fake, SEED_USERS.admin);
    await openInbox(page, "view=all");
    const admin = fake.state.person(SEED_USERS.admin)!;
    const unread = fake.state.data.notifications.filter((n) => n.user_id === admin.id && !n.read);
    const bell = page.getByRole("button", { name: `Notifications: ${unread.length}` });
    await bell.waitFor();
    await bell.click();
    const panel = page.getByRole("dialog", { name: "Notifications" });
    await panel.waitFor();
    const ticket = fake.state.data.tickets.find((t) => t.trash === null)!;
    await control.post("/__test/colleague", { as: SEED_USERS.agent2, action: "notify", user: SEED_USERS.admin, type: "webhook_disabled", ticket_id: ticket.id });
    // The change feed brings the new notification to the bell and into the open panel.
    await page.getByRole("button", { name: `Notifications: ${unread.length + 1}` }).waitFor({ timeout: 20_000 });
    await panel.getByRole("button", { name: `1 disabled webhook · №${ticket.number}` }).click();
    await expect.poll(() => new URL(page.url()).searchParams.get("ticket")).toBe(ticket.id);
    expect(await panel.count()).toBe(0);
    const marks = (await requests(control, "/api/v1/notifications/read")).filter((r) => r.method === "POST");
    expect(marks.length).toBeGreaterThan(0);
  });

  test("rows draw their icons in the light and the dark theme and with forced colours; the menu button's icon shows only while its row is hovered or focused or its menu is open", async ({ page, fake }) => {
    await signIn(page, fake, SEED_USERS.admin);
    await page.setViewportSize({ width: 1280, height: 900 });
    await openInbox(page, "view=all&status=any");
    const frame = page.locator("[data-row-frame]").first();
    const id = await frame.locator("[data-ticket-row]").evaluate((row) => row.getAttribute("data-ticket-row"));
    const ticket = fake.state.ticket(id!)!;
    const stateIcon = frame.locator("[data-state] > .row-icon");
    const menuButton = page.getByRole("button", { name: `Actions for ticket #${ticket.number}` });
    const menuIcon = menuButton.locator(".row-icon");
    const style = (icon: typeof stateIcon) =>
      icon.evaluate((node) => {
        const computed = getComputedStyle(node);
        return { image: computed.backgroundImage, mask: computed.maskImage, visibility: computed.visibility };
      });

    // Light and dark: the icon is a bitmap of its own in each theme, not a mask.
    const light = await style(stateIcon);
    expect(light.image).toMatch(/^image-set\(url\("[^"]+\.png"\) 1(x|dppx), url\("[^"]+\.png"\) 2(x|dppx)\)$/);
    expect(light.mask).toBe("none");
    await page.evaluate(() => document.documentElement.classList.add("dark"));
    const dark = await style(stateIcon);
    expect(dark.image).toMatch(/^image-set\(url\(/);
    expect(dark.image).not.toBe(light.image);
    await page.evaluate(() => document.documentElement.classList.remove("dark"));
    // Forced colours: the shape over the system's text colour.
    await page.emulateMedia({ forcedColors: "active" });
    const forced = await style(stateIcon);
    expect(forced.image).toBe("none");
    expect(forced.mask).toMatch(/^url\(/);
    await page.emulateMedia({ forcedColors: "none" });

    await page.mouse.move(0, 0);
    await expect.poll(async () => (await style(menuIcon)).visibility).toBe("hidden");
    await frame.hover();
    await expect.poll(async () => (await style(menuIcon)).visibility).toBe("visible");
    await page.mouse.move(0, 0);
    await expect.poll(async () => (await style(menuIcon)).visibility).toBe("hidden");
    await menuButton.focus();
    await expect.poll(async () => (await style(menuIcon)).visibility).toBe("visible");
    await menuButton.blur();
    await expect.poll(async () => (await style(menuIcon)).visibility).toBe("hidden");
    // Open from the button, then the pointer and the focus leave for the menu: the icon stays.
    await menuButton.click();
    await page.getByRole("menu").waitFor();
    await page.mouse.move(0, 0);
    await page.getByRole("menu").getByRole("menuitem").first().focus();
    await expect.poll(async () => (await style(menuIcon)).visibility).toBe("visible");
    await page.keyboard.press("Escape");
    await page.getByRole("menu").waitFor({ state: "detached" });
  });

  // The time column must hold its longest text, the full date with the clock of an overdue row, in
  // every language and both layouts, and nothing may lie over it: a cell narrower than its text is cut
  // off at the list's edge, and the row's menu button sits at that edge.
  test("the rows' times fit their cells and show whole in every language, wide and narrow, under headings in line with them", async ({ page, fake }) => {
    fake.state.reset({ tickets: 60 });
    await signIn(page, fake, SEED_USERS.admin);
    for (const [language, width] of [["ru", 1440], ["en", 1440], ["de", 1440], ["ru", 700], ["en", 700], ["de", 700]] as const) {
      await page.setViewportSize({ width, height: 900 });
      await openInbox(page, `view=all&status=any&lang=${language}`);
      await expect.poll(() => page.locator("[data-list-scroll]").getAttribute("aria-busy")).toBe("false");
      const checked = await page.locator("[data-list-scroll]").evaluate((area) => {
        const view = area.getBoundingClientRect();
        const faults: string[] = [];
        let count = 0;
        for (const time of area.querySelectorAll<HTMLElement>("[data-ticket-row] time")) {
          const text = [...time.children].find((part) => getComputedStyle(part).display !== "none") as HTMLElement | undefined;
          if (!text) {
            faults.push(`${time.textContent}: no text shown`);
            continue;
          }
          const shown = text.getBoundingClientRect();
          if (shown.top < view.top + 60 || shown.bottom > view.bottom) continue;
          count += 1;
          const cell = time.parentElement!;
          const y = (shown.top + shown.bottom) / 2;
          const whole = [shown.left + 1, shown.right - 1].every((x) => text.contains(document.elementFromPoint(x, y)));
          if (cell.scrollWidth > cell.clientWidth || !whole) faults.push(`${text.textContent} (${Math.round(shown.width)} px in ${cell.clientWidth} px)`);
        }
        return { count, faults };
      });
      expect(checked.count, `${language} at ${width} px`).toBeGreaterThan(0);
      expect(checked.faults, `${language} at ${width} px`).toEqual([]);
      if (width === 1440) {
        // The headings are a grid of their own: in line only while their tracks come out as the rows' do.
        const tracks = await page.locator("[data-list-scroll]").evaluate((area) => {
          const of = (element: Element | null) => (element ? getComputedStyle(element).gridTemplateColumns : "missing");
          return { headings: of(area.querySelector("[data-list-columns]")), row: of(area.querySelector("[data-ticket-row]")) };
        });
        expect(tracks.headings, `${language} at ${width} px`).toBe(tracks.row);
      }
    }
  });

  test("a month's heading stays at the top of the list, under the column headings, while its rows pass under it", async ({ page, fake }) => {
    fake.state.reset({ tickets: 120 });
    await signIn(page, fake, SEED_USERS.admin);
    await page.setViewportSize({ width: 1440, height: 900 });
    await openInbox(page, "view=all&status=any");
    await page.locator("[data-list-scroll][aria-busy=false]").waitFor({ timeout: 15_000 });
    const months = page.locator("[data-month]");
    expect(await months.count()).toBeGreaterThan(2);
    for (const index of [1, 2]) {
      const month = months.nth(index);
      const name = await month.textContent();
      // Scrolled to a few rows into the month: its heading, not the month before's, is the one stuck
      // at the top, just below the column headings (over their bottom border at most), and the rows
      // pass under it.
      const place = () =>
        month.evaluate((heading) => {
          const area = heading.closest<HTMLElement>("[data-list-scroll]")!;
          const columns = area.querySelector("[data-list-columns]")!.getBoundingClientRect();
          const section = heading.parentElement!;
          const top = area.getBoundingClientRect().top;
          area.scrollTop += section.getBoundingClientRect().top - top + 3 * 37;
          const rect = heading.getBoundingClientRect();
          const shown = document.elementFromPoint(rect.left + 5, rect.top + rect.height / 2)?.closest("[data-month]")?.textContent;
          return { below: Math.abs(rect.top - columns.bottom) <= 1, shown, under: section.contains(document.elementFromPoint(rect.left + 5, rect.bottom + 5)) };
        });
      await expect.poll(place).toEqual({ below: true, shown: name, under: true });
    }
  });

  // Text in a script whose face has not been fetched makes the browser fetch it when that text first
  // shows, and lay out every text again when it arrives: in a long list, in the middle of a scroll.
  test("the interface font's Latin and Cyrillic faces load at start, before any Cyrillic text shows", async ({ page, fake }) => {
    await signIn(page, fake, SEED_USERS.admin);
    // An English page with an empty list: no text on it needs the Cyrillic face.
    await page.route(/\/api\/v1\/tickets\?/, (route) => route.fulfill({ status: 200, contentType: "application/json", body: JSON.stringify({ items: [], next_cursor: null }) }));
    await openApp(page, "/?view=all&lang=en");
    await expect.poll(() => page.locator("[data-list-scroll]").getAttribute("aria-busy")).toBe("false");
    expect(await page.evaluate(() => /[\u0400-\u04ff]/.test(document.body.innerText))).toBe(false);
    // The code points of the interface font's loaded faces cover: "A" and "я".
    const covered = () =>
      page.evaluate(() => {
        const ranges = [...document.fonts]
          .filter((face) => face.family.replace(/"/g, "") === "Geist Variable" && face.status === "loaded")
          .flatMap((face) => face.unicodeRange.split(","))
          .map((range) => range.trim().replace(/^U\+/i, "").split("-").map((hex) => Number.parseInt(hex, 16)));
        return ["A", "я"].filter((letter) => ranges.some(([from, to = from]) => letter.codePointAt(0)! >= from! && letter.codePointAt(0)! <= to!));
      });
    await expect.poll(covered, { timeout: 15_000 }).toEqual(["A", "я"]);
  });
});
