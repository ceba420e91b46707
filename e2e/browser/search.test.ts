// The inbox's search box, saved searches and navigation trees in Chromium against the fake server:
// terms and keys, saving and deleting a search (name taken, a stale version), choosing several
// groups, a failed colour change and the rights of a group.
import type { Page } from "playwright-core";
import { describe } from "vitest";
import { SEED_USERS } from "../fake-server/src/seed.js";
import { expectAccessible } from "./accessibility.js";
import { expect, openApp, requests, screenBuilt, signIn, test } from "./fixtures.js";

const rows = (page: Page) => page.locator("[data-ticket-row]");
const searchInput = (page: Page) => page.getByRole("combobox", { name: "Search tickets" });
const groupRow = (page: Page, name: string) => page.locator("[data-group-row]").filter({ has: page.getByRole("button", { name, exact: true }) });

async function openInbox(page: Page, search = "view=all"): Promise<void> {
  await openApp(page, `/?${search}`);
  await rows(page).first().waitFor({ timeout: 15_000 });
}

function searchOf(page: Page): URLSearchParams {
  return new URL(page.url()).searchParams;
}

describe.skipIf(!screenBuilt("/"))("inbox search and navigation", () => {
  test("turns typed words into chips, removes the last with Backspace and keeps the focus in the box", async ({ page, fake }) => {
    await signIn(page, fake, SEED_USERS.admin);
    await openInbox(page);
    await page.locator("main h2").first().click();
    await page.keyboard.press("/");
    await expect.poll(() => searchInput(page).evaluate((input) => input === document.activeElement)).toBe(true);
    await expect(page.getByRole("dialog", { name: "I’m looking for…" }).isVisible()).resolves.toBe(true);
    // The narrow layout has a search box of its own: the panel is opened there again.
    await expectAccessible(page, {
      open: async () => {
        const panel = page.getByRole("dialog", { name: "I’m looking for…" });
        if (!(await panel.isVisible())) await searchInput(page).click();
        await panel.waitFor();
        await expect.poll(() => searchInput(page).evaluate((input) => input === document.activeElement)).toBe(true);
      },
    });

    await page.keyboard.type("refund");
    await page.keyboard.press("Enter");
    await expect.poll(() => searchOf(page).get("q")).toBe("refund");
    await page.keyboard.type("order");
    await page.keyboard.press("Enter");
    await expect.poll(() => searchOf(page).get("q")).toBe("refund\norder");
    expect(await page.locator("[data-chip]").count()).toBe(2);

    await page.keyboard.press("Backspace");
    await expect.poll(() => searchOf(page).get("q")).toBe("refund");
    expect(await page.locator("[data-chip]").count()).toBe(1);

    // A click on a facet in the panel chooses it and leaves the focus in the input.
    await searchInput(page).click();
    await page.getByRole("dialog", { name: "I’m looking for…" }).getByRole("button", { name: "Subject", exact: true }).click();
    expect(await searchInput(page).evaluate((input) => input === document.activeElement)).toBe(true);
    await expect(searchInput(page).getAttribute("placeholder")).resolves.toBe("Words of the subject, Enter to apply");
    await page.keyboard.type("invoice");
    await page.keyboard.press("Enter");
    await expect.poll(() => searchOf(page).get("subject")).toBe("invoice");
    expect(await searchInput(page).evaluate((input) => input === document.activeElement)).toBe(true);

    // The recent search is offered the next time and adds its term without leaving the input.
    await page.getByRole("button", { name: "Clear search" }).click();
    await expect.poll(() => searchOf(page).get("q")).toBeNull();
    await page.getByRole("dialog", { name: "I’m looking for…" }).getByRole("button", { name: "refund" }).click();
    await expect.poll(() => searchOf(page).get("q")).toBe("refund");
    expect(await searchInput(page).evaluate((input) => input === document.activeElement)).toBe(true);

    // "/" typed into the input is text, not a jump.
    await page.keyboard.type("a/b");
    await expect(searchInput(page).inputValue()).resolves.toBe("a/b");
  });

  test("saves the current search, refuses a taken name and deletes with the record's version", async ({ page, fake, control }) => {
    await signIn(page, fake, SEED_USERS.agent);
    await openInbox(page, "view=all&tag=return");
    const saved = page.getByRole("region", { name: "Saved searches" });
    await expect(saved.getByRole("button", { name: "My refunds", exact: true }).isVisible()).resolves.toBe(true);

    await saved.getByRole("button", { name: "Save search" }).click();
    await saved.getByLabel("Search name").fill("  My refunds ");
    await saved.getByRole("button", { name: "Save search" }).click();
    await expect(saved.getByRole("alert").textContent()).resolves.toBe("You already have a search with this name.");

    await saved.getByLabel("Search name").fill("Returns tagged");
    await saved.getByRole("button", { name: "Save search" }).click();
    const entry = saved.getByRole("button", { name: "Returns tagged", exact: true });
    await entry.waitFor();
    const posts = (await requests(control, "/api/v1/saved-searches")).filter((r) => r.method === "POST" && r.status === 201);
    expect(JSON.parse(posts[0]!.body)).toEqual({ name: "Returns tagged", query: { view: "all", tag: "return", stage: "active" }, is_shared: false });
    expect(posts[0]!.headers["idempotency-key"]).toMatch(/^[0-9a-f-]{36}$/);

    // Opening it marks it current; narrowing the search ends that without forgetting it.
    await page.getByRole("button", { name: "Mine", exact: true }).click();
    await expect.poll(() => searchOf(page).get("view")).toBe("mine");
    await entry.click();
    await expect.poll(() => entry.getAttribute("aria-current")).toBe("page");
    await expect(page.getByRole("heading", { name: "Returns tagged", level: 2 }).isVisible()).resolves.toBe(true);

    // Someone else changed it meanwhile: the delete meets 412 and says so; the list stays usable.
    const record = fake.state.collection<{ name: string; version: number }>("savedSearches").find((s) => s.name === "Returns tagged")!;
    record.version = 2;
    await saved.getByRole("button", { name: "Delete search «Returns tagged»" }).click();
    await expect(saved.getByRole("alert").textContent()).resolves.toBe("Could not save changes. Refresh the list and try again.");
    const refused = (await requests(control, "/api/v1/saved-searches/")).filter((r) => r.method === "DELETE");
    expect(refused.map((r) => [r.status, r.headers["if-match"]])).toEqual([[412, '"1"']]);

    // After the refetch the entry carries the new version, and the delete goes through.
    await expect.poll(async () => {
      const list = (await requests(control, "/api/v1/saved-searches")).filter((r) => r.method === "GET" && r.path === "/api/v1/saved-searches");
      return list.length;
    }).toBeGreaterThan(2);
    await saved.getByRole("button", { name: "Delete search «Returns tagged»" }).click();
    await entry.waitFor({ state: "detached" });
    const deletes = (await requests(control, "/api/v1/saved-searches/")).filter((r) => r.method === "DELETE");
    expect(deletes.map((r) => [r.status, r.headers["if-match"]])).toEqual([
      [412, '"1"'],
      [204, '"2"'],
    ]);
    // Another's shared search has no delete button.
    await expect(saved.getByRole("button", { name: "Delete search «Open returns»" }).count()).resolves.toBe(0);
  });

  test("chooses one group by a press and several with Ctrl", async ({ page, fake }) => {
    await signIn(page, fake, SEED_USERS.admin);
    await openInbox(page);
    const groups = Object.fromEntries(fake.state.data.groups.map((g) => [g.name, g.id]));
    await page.getByRole("button", { name: "Sales", exact: true }).click();
    await expect.poll(() => searchOf(page).get("groups")).toBe(groups.Sales);
    await page.getByRole("button", { name: "Billing", exact: true }).click({ modifiers: ["Control"] });
    await expect.poll(() => searchOf(page).get("groups")).toBe(`${groups.Sales},${groups.Billing}`);
    await expect(page.getByRole("heading", { name: "Sales and 1 more", level: 2 }).isVisible()).resolves.toBe(true);
    // The search box shows both groups as chips; taking one away there keeps the other.
    await page.getByRole("button", { name: "Remove the «Sales» filter" }).click();
    await expect.poll(() => searchOf(page).get("groups")).toBe(groups.Billing);
    await page.getByRole("button", { name: "Billing", exact: true }).click({ modifiers: ["Control"] });
    await expect.poll(() => searchOf(page).get("groups")).toBeNull();
    await page.getByRole("button", { name: "No group", exact: true }).click();
    await expect.poll(() => searchOf(page).get("group")).toBe("none");
    await page.getByRole("button", { name: "Clear selection" }).click();
    await expect.poll(() => searchOf(page).get("group")).toBeNull();
    // Top-level groups start open; folding one hides its subgroups.
    await expect(page.getByRole("button", { name: "Returns", exact: true }).isVisible()).resolves.toBe(true);
    await page.getByRole("button", { name: "Collapse «Support»" }).click();
    await expect(page.getByRole("button", { name: "Returns", exact: true }).count()).resolves.toBe(0);
  });

  test("a colour change that fails rolls back its own colour and leaves another group's", async ({ page, fake }) => {
    await signIn(page, fake, SEED_USERS.admin);
    await openInbox(page);
    const pickColor = async (group: string, color: string) => {
      await groupRow(page, group).hover();
      await page.getByRole("button", { name: `Actions for group «${group}»` }).click();
      await page.getByRole("menuitem", { name: "Change color" }).click();
      await page.getByRole("menuitemradio", { name: color, exact: true }).click();
    };
    await pickColor("Support", "Orange");
    await expect.poll(() => groupRow(page, "Support").getAttribute("data-group-color")).toBe("orange");
    await expect.poll(() => fake.state.data.groups.find((g) => g.name === "Support")!.color).toBe("orange");

    const sales = fake.state.data.groups.find((g) => g.name === "Sales")!;
    fake.state.addAnswer({ method: "PATCH", path: `/api/v1/ticket-groups/${sales.id}`, status: 500, body: { code: "internal" }, headers: {}, times: 1, delay_ms: 400 });
    await pickColor("Sales", "Red");
    // Shown at once, then put back when the server refuses.
    await expect.poll(() => groupRow(page, "Sales").getAttribute("data-group-color")).toBe("red");
    await expect.poll(() => groupRow(page, "Sales").getAttribute("data-group-color")).toBe("blue");
    await page.getByText("Couldn’t save. Check your connection and try again.").first().waitFor();
    expect(await groupRow(page, "Support").getAttribute("data-group-color")).toBe("orange");
    expect(sales.color).toBe("blue");

    // The swatches move with the arrow keys in rows of five.
    await groupRow(page, "Billing").hover();
    await page.getByRole("button", { name: "Actions for group «Billing»" }).click();
    await page.getByRole("menuitem", { name: "Change color" }).click();
    await page.getByRole("menuitemradio", { name: "Red", exact: true }).focus();
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("ArrowLeft");
    expect(await page.evaluate(() => document.activeElement?.getAttribute("data-swatch"))).toBe("lime");
  });

  test("gives and takes away rights in the group's access dialog", async ({ page, fake, control }) => {
    await signIn(page, fake, SEED_USERS.admin);
    await openInbox(page);
    await groupRow(page, "Returns").hover();
    await page.getByRole("button", { name: "Actions for group «Returns»" }).click();
    await page.getByRole("menuitem", { name: "Who sees the group" }).click();
    const dialog = page.getByRole("dialog", { name: "Who sees «Returns»" });
    await dialog.waitFor();
    await dialog.getByText("Nobody has been given rights on this group.").waitFor();
    // The parent's entries are shown as inherited.
    await dialog.getByText("from «Support»").first().waitFor();
    // Wide only: the dialog is opened from the group tree of the wide layout, which the narrow one
    // does not show (narrowing the window closes it).
    await expectAccessible(page, { widths: [1440] });

    await dialog.getByRole("combobox", { name: "Staff member" }).click();
    await page.getByRole("option", { name: "Aaron Agent — agent@northwind.test" }).click();
    await dialog.getByRole("button", { name: "Give", exact: true }).click();
    const granted = dialog.getByRole("list", { name: "Rights given" });
    await granted.getByText("Aaron Agent").waitFor();
    const returns = fake.state.data.groups.find((g) => g.name === "Returns")!;
    const aaron = fake.state.person(SEED_USERS.agent)!;
    const entries = () => fake.state.collection<{ object_id: string; subject_id?: string; permissions: string[] }>("acl").filter((e) => e.object_id === returns.id);
    expect(entries()).toEqual([expect.objectContaining({ subject_id: aaron.id, permissions: ["read", "reply", "assign"] })]);

    await granted.getByRole("checkbox", { name: "Manage" }).check();
    await expect.poll(() => entries()[0]?.permissions).toEqual(["read", "reply", "assign", "admin"]);
    await granted.getByRole("checkbox", { name: "Reply" }).uncheck();
    await expect.poll(() => entries()[0]?.permissions).toEqual(["read", "assign", "admin"]);
    await expect.poll(async () => granted.getByRole("checkbox", { name: "Reply" }).isChecked()).toBe(false);

    await granted.getByRole("button", { name: "Remove rights" }).click();
    await dialog.getByText("Nobody has been given rights on this group.").waitFor();
    expect(entries()).toEqual([]);
    const sent = (await requests(control, "/api/v1/acl")).filter((r) => r.method !== "GET");
    expect(sent.map((r) => r.method)).toEqual(["PUT", "PUT", "PUT", "DELETE"]);
    expect(new Set(sent.map((r) => r.headers["idempotency-key"])).size).toBe(4);

    await page.keyboard.press("Escape");
    await dialog.waitFor({ state: "detached" });
  });

  test("waits for the views before loading a list that a view names", async ({ page, fake, control }) => {
    await signIn(page, fake, SEED_USERS.admin);
    const view = fake.state.data.views.find((v) => v.name === "Urgent returns")!;
    fake.state.addAnswer({ method: "GET", path: "/api/v1/ticket-filters", status: 200, body: { filters: fake.state.data.views }, headers: {}, times: 1, delay_ms: 800 });
    await openInbox(page, `view=all&filter=${view.id}`);
    // Every page of the list carries the view's conditions: none was asked before the views arrived.
    const pages = (await requests(control, "/api/v1/tickets")).filter((r) => r.path === "/api/v1/tickets");
    expect(pages.length).toBeGreaterThan(0);
    expect(pages.map((r) => new URLSearchParams(r.query).get("tag"))).toEqual(pages.map(() => "return"));
    await expect(page.getByRole("heading", { name: "Urgent returns", level: 2 }).isVisible()).resolves.toBe(true);
  });

  test("opening All tickets keeps the list in progress", async ({ page, fake }) => {
    await signIn(page, fake, SEED_USERS.admin);
    await openInbox(page, "view=mine");
    await page.getByRole("button", { name: "All tickets", exact: true }).click();
    await expect.poll(() => searchOf(page).get("filter")).not.toBeNull();
    expect(searchOf(page).get("status")).toBeNull();
    await expect(page.getByRole("combobox", { name: "Filter by status" }).textContent()).resolves.toContain("In progress");
  });

  test("keeps the narrow list in place under the open ticket", async ({ page, fake }) => {
    await signIn(page, fake, SEED_USERS.admin);
    await page.setViewportSize({ width: 960, height: 700 });
    await openInbox(page, "view=all&status=any");
    // The page itself does not scroll: the list scrolls inside its own area below the navigation.
    expect(await page.evaluate(() => document.scrollingElement!.scrollHeight <= window.innerHeight + 1)).toBe(true);
    const nav = await page.locator("[data-layout=narrow] > div").first().boundingBox();
    expect(nav!.height).toBeLessThanOrEqual(700 * 0.45 + 1);
    await page.locator("[data-list-scroll]").evaluate((area) => area.scrollTo({ top: 600 }));
    await rows(page).nth(12).click();
    await expect.poll(() => searchOf(page).get("ticket")).not.toBeNull();
    const top = await page.locator("[data-list-scroll]").evaluate((area) => area.scrollTop);
    expect(top).toBeGreaterThan(0);
    await page.getByRole("button", { name: "Back" }).click();
    await expect.poll(() => searchOf(page).get("ticket")).toBeNull();
    expect(await page.locator("[data-list-scroll]").evaluate((area) => area.scrollTop)).toBe(top);
    await expectAccessible(page);
  });
});
