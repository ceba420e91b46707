// The company settings for teams, ticket groups, saved filters and Arbiscan instructions, in Chromium
// against the fake server: what each page sends (checked in the fake server's request log) and what
// it shows after the answer.
//
// Accessibility: the lines marked "axe:" are the main states of these pages, where the suite's shared
// accessibility check (wide and narrow) is to run once the suite has it.
import type { Page } from "playwright-core";
import { describe } from "vitest";
import { SEED_USERS } from "../fake-server/src/seed.js";
import { expect, openApp, requests, screenBuilt, signIn, test, type LoggedRequest } from "./fixtures.js";
import type { FakeClient } from "../fake-server/src/client.js";

async function sent(control: FakeClient, method: string, path: string | RegExp): Promise<LoggedRequest[]> {
  const all = await requests(control, "/api/v1/");
  return all.filter((r) => r.method === method && (typeof path === "string" ? r.path === path : path.test(r.path)));
}

const toast = (page: Page, text: string) => page.getByText(text, { exact: true });

describe.skipIf(!screenBuilt("/settings/teams"))("teams settings", () => {
  test("creates a team and edits it with the version it read", async ({ page, fake, control }) => {
    await signIn(page, fake, SEED_USERS.admin);
    await openApp(page, "/settings/teams");
    const list = page.getByRole("list", { name: "Teams" });
    await list.getByText("First line").waitFor();
    // axe: team list
    await page.getByRole("button", { name: "New team" }).click();
    // axe: team editor
    await page.getByLabel("Name").fill("  Returns desk  ");
    await page.getByRole("checkbox", { name: /Mira Kowalski/ }).check();
    await page.getByRole("checkbox", { name: /Leo Lead/ }).check();
    await page.getByRole("button", { name: "Save" }).click();
    await toast(page, "Team saved").waitFor();
    const [create] = await sent(control, "POST", "/api/v1/teams");
    expect(JSON.parse(create!.body)).toEqual({
      name: "Returns desk",
      member_ids: [fake.state.person(SEED_USERS.agent2)!.id, fake.state.person(SEED_USERS.teamLead)!.id],
    });
    expect(create!.headers["idempotency-key"]).toMatch(/^[0-9a-f-]{36}$/);
    await list.getByText("Mira Kowalski, Leo Lead", { exact: true }).waitFor();

    await page.getByRole("button", { name: "Edit «Returns desk»" }).click();
    await page.getByRole("checkbox", { name: /Mira Kowalski/ }).uncheck();
    await page.getByRole("button", { name: "Save" }).click();
    await expect.poll(async () => (await sent(control, "PUT", /^\/api\/v1\/teams\//)).length).toBe(1);
    const [replace] = await sent(control, "PUT", /^\/api\/v1\/teams\//);
    expect(replace!.headers["if-match"]).toBe('"1"');
    expect(JSON.parse(replace!.body)).toEqual({ name: "Returns desk", member_ids: [fake.state.person(SEED_USERS.teamLead)!.id] });
    await list.getByText("Leo Lead", { exact: true }).waitFor();
  });

  test("a stale edit toasts and refreshes the list; deleting asks first", async ({ page, fake, control }) => {
    await signIn(page, fake, SEED_USERS.admin);
    await openApp(page, "/settings/teams");
    await page.getByRole("button", { name: "Edit «First line»" }).click();
    fake.state.data.teams[0]!.version = 7;
    fake.state.data.teams[0]!.name = "First line (renamed)";
    await page.getByLabel("Name").fill("Front line");
    await page.getByRole("button", { name: "Save" }).click();
    await toast(page, "The team was just changed. The list is refreshed — try again.").waitFor();
    await page.getByRole("list", { name: "Teams" }).getByText("First line (renamed)").waitFor();

    await page.getByRole("button", { name: "Delete «First line (renamed)»" }).click();
    const dialog = page.getByRole("alertdialog", { name: "Delete team" });
    // axe: delete question
    await dialog.getByRole("button", { name: "Delete" }).click();
    await toast(page, "Team deleted").waitFor();
    await page.getByText("No teams yet.").waitFor();
    const [remove] = await sent(control, "DELETE", /^\/api\/v1\/teams\//);
    expect(remove!.headers["if-match"]).toBe('"7"');
  });
});

describe.skipIf(!screenBuilt("/settings/groups"))("groups settings", () => {
  const row = (page: Page, name: string) => page.locator("[data-group]").filter({ has: page.getByText(name, { exact: true }) });

  test("creates, renames, moves and deletes groups", async ({ page, fake, control }) => {
    await signIn(page, fake, SEED_USERS.admin);
    await openApp(page, "/settings/groups");
    await row(page, "Warranty").waitFor();
    // axe: group tree
    await page.getByRole("textbox", { name: "Group name" }).fill("Refunds");
    await page.getByRole("combobox", { name: "Where to create" }).click();
    await page.getByRole("option", { name: "Support" }).click();
    await page.getByRole("button", { name: "Add" }).click();
    await toast(page, "Group settings saved").first().waitFor();
    const support = fake.state.data.groups.find((g) => g.name === "Support")!;
    const [create] = await sent(control, "POST", "/api/v1/ticket-groups");
    expect(JSON.parse(create!.body)).toEqual({ name: "Refunds", parent_id: support.id });
    await row(page, "Refunds").waitFor();
    expect(await page.getByRole("textbox", { name: "Group name" }).inputValue()).toBe("");

    await row(page, "Refunds").getByRole("button", { name: "Rename" }).click();
    await page.getByRole("textbox", { name: "Rename" }).fill("Refunds and returns");
    await page.getByRole("button", { name: "Save" }).click();
    await row(page, "Refunds and returns").waitFor();
    const refunds = fake.state.data.groups.find((g) => g.name === "Refunds and returns")!;
    const renames = await sent(control, "PATCH", `/api/v1/ticket-groups/${refunds.id}`);
    expect(JSON.parse(renames[0]!.body)).toEqual({ name: "Refunds and returns" });

    // The menu of Support offers neither Support nor its subgroups.
    await page.getByRole("combobox", { name: "Move «Support»" }).click();
    const offered = await page.getByRole("option").allTextContents();
    expect(offered).toEqual(["At the top level", "Sales", "Wholesale", "Billing"]);
    await page.getByRole("option", { name: "Billing" }).click();
    await expect.poll(() => fake.state.data.groups.find((g) => g.id === support.id)!.parent_id).toBe(
      fake.state.data.groups.find((g) => g.name === "Billing")!.id,
    );
    const moves = await sent(control, "PATCH", `/api/v1/ticket-groups/${support.id}`);
    expect(JSON.parse(moves[0]!.body)).toEqual({ parent_id: fake.state.data.groups.find((g) => g.name === "Billing")!.id });

    await control.post("/__test/answers", {
      method: "DELETE",
      path: `/api/v1/ticket-groups/${refunds.id}`,
      status: 409,
      body: { code: "conflict", title: "Conflict" },
    });
    await row(page, "Refunds and returns").getByRole("button", { name: "Delete «Refunds and returns»" }).click();
    // axe: delete confirmation
    await row(page, "Refunds and returns").getByRole("button", { name: "Delete", exact: true }).click();
    await row(page, "Refunds and returns").getByText("A group with this name already exists here.").waitFor();
    await row(page, "Refunds and returns").getByRole("button", { name: "Delete", exact: true }).click();
    await expect.poll(() => row(page, "Refunds and returns").count()).toBe(0);
    expect(fake.state.data.groups.some((g) => g.id === refunds.id)).toBe(false);
  });

  test("refuses a name of 101 code points before sending and takes one of 100", async ({ page, fake, control }) => {
    await signIn(page, fake, SEED_USERS.admin);
    await openApp(page, "/settings/groups");
    const input = page.getByRole("textbox", { name: "Group name" });
    await input.fill("😀".repeat(101));
    await page.getByText("Group names must be 100 characters or fewer.").waitFor();
    expect(await page.getByRole("button", { name: "Add" }).isDisabled()).toBe(true);
    await input.fill("😀".repeat(100));
    await page.getByRole("button", { name: "Add" }).click();
    await row(page, "😀".repeat(100)).waitFor();
    expect(await sent(control, "POST", "/api/v1/ticket-groups")).toHaveLength(1);
  });
});

describe.skipIf(!screenBuilt("/settings/filters"))("filters settings", () => {
  const tree = (page: Page) => page.getByRole("list", { name: "Filters" });
  const rowOf = (page: Page, name: string) => tree(page).locator("[data-filter]").filter({ has: page.getByRole("button", { name, exact: true }) });
  const viewId = (fake: { state: { data: { views: { id: string; name: string | null; builtin: string | null }[] } } }, name: string) =>
    fake.state.data.views.find((v) => v.name === name || v.builtin === name)!.id;
  const moves = async (control: FakeClient) =>
    (await sent(control, "POST", /^\/api\/v1\/ticket-filters\/[^/]+\/move$/)).map((r) => ({ path: r.path, ifMatch: r.headers["if-match"], body: JSON.parse(r.body) as unknown }));

  async function menu(page: Page, name: string, item: string): Promise<void> {
    await page.getByRole("button", { name: `Actions for «${name}»` }).click();
    await page.getByRole("menuitem", { name: item }).click();
  }

  test("moves filters with the menu", async ({ page, fake, control }) => {
    await signIn(page, fake, SEED_USERS.admin);
    await openApp(page, "/settings/filters");
    await rowOf(page, "Urgent returns").waitFor();
    // axe: filter tree without an editor
    const urgent = viewId(fake, "Urgent returns");
    const trash = viewId(fake, "trash");
    await menu(page, "Urgent returns", "Move «Urgent returns» into the one above");
    await expect.poll(() => moves(control)).toEqual([{ path: `/api/v1/ticket-filters/${urgent}/move`, ifMatch: '"1"', body: { parent_id: trash, index: 0 } }]);
    await expect.poll(() => rowOf(page, "Urgent returns").getAttribute("style")).toContain("20px");
    const version = fake.state.data.views.find((v) => v.id === urgent)!.version;
    await menu(page, "Urgent returns", "Move «Urgent returns» one level up");
    await expect.poll(async () => (await moves(control))[1]).toEqual({
      path: `/api/v1/ticket-filters/${urgent}/move`,
      ifMatch: `"${version}"`,
      body: { parent_id: null, index: 8 },
    });
    await expect.poll(() => rowOf(page, "Urgent returns").getAttribute("style")).toContain("4px");
    await menu(page, "Mine", "Move «Mine» down");
    await expect.poll(async () => (await moves(control))[2]?.body).toEqual({ parent_id: null, index: 1 });
    // The first filter has nothing above it: moving it up sends nothing.
    await expect.poll(() => tree(page).locator("[data-filter]").first().getAttribute("data-filter")).toBe(viewId(fake, "unassigned"));
    await menu(page, "Unassigned", "Move «Unassigned» up");
    await menu(page, "Unassigned", "Move «Unassigned» one level up");
    expect(await moves(control)).toHaveLength(3);
  });

  test("drags a filter into another and before another", async ({ page, fake, control }) => {
    await signIn(page, fake, SEED_USERS.admin);
    await openApp(page, "/settings/filters");
    await rowOf(page, "Urgent returns").waitFor();
    const handle = (name: string) => rowOf(page, name).locator("[data-drag-handle]");
    const box = await rowOf(page, "Mine").boundingBox();
    await handle("Urgent returns").dragTo(rowOf(page, "Mine"), { targetPosition: { x: 40, y: box!.height * 0.8 } });
    await expect.poll(async () => (await moves(control))[0]?.body).toEqual({ parent_id: viewId(fake, "mine"), index: 0 });
    await expect.poll(() => rowOf(page, "Urgent returns").getAttribute("style")).toContain("20px");
    await handle("Done").dragTo(rowOf(page, "Unassigned"), { targetPosition: { x: 40, y: box!.height * 0.2 } });
    await expect.poll(async () => (await moves(control))[1]?.body).toEqual({ parent_id: null, index: 1 });
    // A drop onto a filter's own child does nothing.
    await expect.poll(() => fake.state.data.views.find((v) => v.builtin === "done")!.position).toBe(1);
    await handle("Mine").dragTo(rowOf(page, "Urgent returns"), { targetPosition: { x: 40, y: box!.height * 0.8 } });
    await page.getByRole("button", { name: "New filter" }).click();
    expect(await moves(control)).toHaveLength(2);
  });

  test("a refused move toasts and reads the tree again", async ({ page, fake, control }) => {
    await signIn(page, fake, SEED_USERS.admin);
    await openApp(page, "/settings/filters");
    await rowOf(page, "Urgent returns").waitFor();
    const reads = async () => (await sent(control, "GET", "/api/v1/ticket-filters")).length;
    const before = await reads();
    await control.post("/__test/answers", {
      method: "POST",
      path: `/api/v1/ticket-filters/${viewId(fake, "Urgent returns")}/move`,
      status: 412,
      body: { code: "version_conflict", title: "Precondition Failed" },
    });
    await menu(page, "Urgent returns", "Move «Urgent returns» up");
    await toast(page, "The filter was not moved: the tree changed, try again").waitFor();
    await expect.poll(reads).toBeGreaterThan(before);
  });

  test("saving a filter stores the conditions of the form and keeps the others", async ({ page, fake, control }) => {
    await signIn(page, fake, SEED_USERS.admin);
    await openApp(page, "/settings/filters");
    await page.getByText("Pick a filter in the tree on the left or create a new one.").waitFor();
    await tree(page).getByRole("button", { name: "Urgent returns", exact: true }).click();
    const editor = page.getByRole("form", { name: "Urgent returns" });
    // axe: filter editor, conditions
    await editor.getByRole("checkbox", { name: "Closed" }).check();
    await editor.getByRole("checkbox", { name: "New" }).check();
    await editor.getByRole("button", { name: "«Unread» — must be" }).click();
    await editor.getByRole("button", { name: "«Overdue» — must not be" }).click();
    await editor.getByRole("button", { name: "«Overdue» — must not be" }).click();
    await editor.getByLabel("Active in the last N days").fill("0");
    await editor.getByLabel("Created in the last N days").fill("30");
    await editor.getByLabel("Subject").fill("  Order  ");
    await editor.getByLabel("Activity: from").fill("2026-03-29");
    await editor.getByLabel("Activity: through").fill("2026-03-29");
    await editor.getByRole("tab", { name: "Groups" }).click();
    // axe: filter editor, groups
    await editor.getByRole("combobox", { name: "When to load the groups" }).click();
    await page.getByRole("option", { name: "Keep the choice" }).click();
    await editor.getByRole("tab", { name: "Who sees it" }).click();
    await editor.getByRole("checkbox", { name: "First line" }).check();
    await editor.getByRole("button", { name: "Save" }).click();
    await toast(page, "Filter saved").waitFor();
    const [put] = await sent(control, "PUT", `/api/v1/ticket-filters/${viewId(fake, "Urgent returns")}`);
    expect(put!.headers["if-match"]).toBe('"1"');
    const body = JSON.parse(put!.body) as Record<string, unknown>;
    expect(body.conditions).toEqual({
      tag: "return",
      view: "all",
      stage: "active",
      unread: true,
      statuses: "new,closed",
      subject: "Order",
      created_days: 30,
      // Europe/Berlin: the day the clocks go forward is 23 hours long.
      from: "2026-03-28T23:00:00.000Z",
      until: "2026-03-29T22:00:00.000Z",
    });
    expect(body).toMatchObject({ name: "Urgent returns", group_ids: [], group_policy: "keep", team_ids: [fake.state.data.teams[0]!.id], icon: "flag", counted: true });
    await page.getByText("Pick a filter in the tree on the left or create a new one.").waitFor();
  });
});

describe.skipIf(!screenBuilt("/settings/legal-check"))("Arbiscan instructions settings", () => {
  const status = (page: Page) => page.locator("[data-prompt-status]");
  const rowOf = (page: Page, name: string) => page.locator("[data-prompt]").filter({ has: page.getByText(name, { exact: true }) });

  test("putting one instruction in force and then another moves the status line", async ({ page, fake, control }) => {
    await signIn(page, fake, SEED_USERS.admin);
    await openApp(page, "/settings/legal-check");
    await expect.poll(() => status(page).textContent()).toBe("In force: “Consumer law first”");
    // axe: instruction list
    await rowOf(page, "Wholesale contracts").getByRole("button", { name: "Put in force" }).click();
    await expect.poll(() => status(page).textContent()).toBe("In force: “Wholesale contracts”");
    const [put] = await sent(control, "PUT", /^\/api\/v1\/legal-check-prompts\//);
    expect(JSON.parse(put!.body)).toEqual({ name: "Wholesale contracts", body: "Read the framework contract before the letters.", active: true });
    expect(put!.headers["if-match"]).toBe('"1"');
    await rowOf(page, "Consumer law first").getByRole("button", { name: "Put in force" }).click();
    await expect.poll(() => status(page).textContent()).toBe("In force: “Consumer law first”");
    await rowOf(page, "Consumer law first").getByRole("button", { name: "Back to built-in" }).click();
    await expect.poll(() => status(page).textContent()).toBe("The built-in “AI Arbiscan Fact-Check” instruction is in force");
  });

  test("saves a text as typed, refuses one of spaces, and asks more when deleting the one in force", async ({ page, fake, control }) => {
    await signIn(page, fake, SEED_USERS.admin);
    await openApp(page, "/settings/legal-check");
    await status(page).waitFor();
    await page.getByRole("button", { name: "New from the built-in one" }).click();
    // axe: instruction editor
    const editor = page.getByRole("form", { name: "New instruction" });
    expect(await editor.getByLabel("Instruction text").inputValue()).toContain("careful legal analyst");
    await editor.getByLabel("Name").fill("  Returns  ");
    await editor.getByLabel("Instruction text").fill("   ");
    expect(await editor.getByRole("button", { name: "Save" }).isDisabled()).toBe(true);
    await editor.getByLabel("Instruction text").fill("  Look at the return window first.");
    await editor.getByText("34 of 100,000 characters", { exact: false }).waitFor();
    await editor.getByRole("button", { name: "Save" }).click();
    await toast(page, "Instruction saved").waitFor();
    const [post] = await sent(control, "POST", "/api/v1/legal-check-prompts");
    expect(JSON.parse(post!.body)).toEqual({ name: "Returns", body: "  Look at the return window first.", active: false });
    await rowOf(page, "Returns").getByText("34 characters").waitFor();

    await page.getByRole("button", { name: "Delete “Consumer law first”" }).click();
    await page.getByRole("alertdialog", { name: "Delete the instruction" })
      .getByText("Delete “Consumer law first”, which is in force? New analyses will run under the built-in instruction.").waitFor();
    await page.getByRole("alertdialog").getByRole("button", { name: "Delete" }).click();
    await toast(page, "Instruction deleted").waitFor();
    await expect.poll(() => status(page).textContent()).toBe("The built-in “AI Arbiscan Fact-Check” instruction is in force");
  });
});
