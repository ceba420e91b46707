// The people page against the fake server: invitations (sent, sent again, revoked), disabling a
// colleague with an heir for their tickets and enabling them again, and a role change.
//
// Accessibility: the lines marked "axe:" are the page's main states, where the suite's shared
// accessibility check (wide and narrow) is to run once the suite has it.
import { describe } from "vitest";
import type { Page } from "playwright-core";
import { SEED_USERS } from "../fake-server/src/seed.js";
import { expect, openApp, requests, signIn, test } from "./fixtures.js";
import { webBuildHas } from "../lib/paths.js";

const built = webBuildHas("Waiting for a reply");

async function openActions(page: Page, name: string): Promise<void> {
  await page.getByRole("button", { name: `Actions for ${name}` }).click();
  await page.getByRole("menu").waitFor();
}

describe.skipIf(!built)("people", () => {
  test("invites with a new key per request, sends again and revokes", async ({ page, fake, control }) => {
    await signIn(page, fake, SEED_USERS.admin);
    await openApp(page, "/settings/people");
    await page.getByRole("heading", { name: /^In the company · \d+$/ }).waitFor();
    // axe: people page

    await page.getByLabel("Email", { exact: true }).fill("nobody-at-all");
    await page.getByRole("button", { name: "Invite", exact: true }).click();
    await page.getByText("Enter an email address.").waitFor();
    await page.getByLabel("Email", { exact: true }).fill(SEED_USERS.agent);
    await page.getByRole("button", { name: "Invite", exact: true }).click();
    await page.getByText("This address already has an account.").waitFor();

    await page.getByLabel("Email", { exact: true }).fill("  sam@northwind.test ");
    await page.getByRole("button", { name: "Invite", exact: true }).click();
    await page.getByText("Invitation sent to sam@northwind.test").first().waitFor();
    await expect.poll(() => page.getByLabel("Email", { exact: true }).inputValue()).toBe("");
    // axe: invitation sent
    await page.getByRole("button", { name: "Send the invitation again: sam@northwind.test" }).click();
    await expect
      .poll(async () => (await requests(control, "/api/v1/invitations")).filter((r) => r.method === "POST" && r.status === 201).length)
      .toBe(2);
    const posts = (await requests(control, "/api/v1/invitations")).filter((r) => r.method === "POST");
    expect(posts.map((r) => JSON.parse(r.body))).toEqual([
      { email: SEED_USERS.agent, role: "agent", language: "en" },
      { email: "sam@northwind.test", role: "agent", language: "en" },
      { email: "sam@northwind.test", role: "agent", language: "en" },
    ]);
    expect(new Set(posts.map((r) => r.headers["idempotency-key"])).size).toBe(3);

    await page.getByRole("button", { name: "Revoke the invitation: sam@northwind.test" }).click();
    await page.getByText("Invitation revoked").first().waitFor();
    await page.getByRole("button", { name: "Revoke the invitation: sam@northwind.test" }).waitFor({ state: "detached" });
    const deleted = (await requests(control, "/api/v1/invitations/")).filter((r) => r.method === "DELETE");
    expect(deleted.map((r) => r.status)).toEqual([204]);
  });

  test("disables a colleague with an heir for their tickets, then enables them", async ({ page, fake }) => {
    await signIn(page, fake, SEED_USERS.admin);
    await openApp(page, "/settings/people");
    const aaron = fake.state.userByEmail(SEED_USERS.agent)!;
    const mira = fake.state.userByEmail(SEED_USERS.agent2)!;
    const open = fake.state.data.tickets.filter(
      (t) => t.assignee_id === aaron.id && t.status !== "resolved" && t.status !== "closed",
    ).length;

    const focused = () => page.evaluate(() => document.activeElement?.getAttribute("aria-label") ?? document.activeElement?.textContent);
    await openActions(page, "Aaron Agent");
    await page.getByRole("menuitem", { name: "Disable…" }).click();
    const dialog = page.getByRole("dialog", { name: "Disable Aaron Agent?" });
    await dialog.waitFor();
    // Escape closes the dialog and the focus goes back to the menu's button.
    await page.keyboard.press("Escape");
    await dialog.waitFor({ state: "detached" });
    await expect.poll(focused).toBe("Actions for Aaron Agent");
    await openActions(page, "Aaron Agent");
    await page.getByRole("menuitem", { name: "Disable…" }).click();
    await dialog.waitFor();
    await dialog.getByRole("combobox", { name: "Hand open tickets to" }).click();
    await page.getByRole("option", { name: "Mira Kowalski" }).click();
    // axe: disable dialog
    await dialog.getByRole("button", { name: "Disable", exact: true }).click();
    await page.getByText(`Aaron Agent disabled; tickets handed over: ${open}`).first().waitFor();
    await dialog.waitFor({ state: "detached" });
    expect(aaron.disabled).toBe(true);
    expect(fake.state.data.tickets.filter((t) => t.assignee_id === aaron.id && t.status !== "resolved" && t.status !== "closed")).toEqual([]);
    expect(fake.state.data.tickets.filter((t) => t.assignee_id === mira.id).length).toBeGreaterThanOrEqual(open);
    const row = page.getByRole("listitem").filter({ hasText: SEED_USERS.agent });
    await row.getByText("Disabled", { exact: true }).waitFor();

    await openActions(page, "Aaron Agent");
    await page.getByRole("menuitem", { name: "Enable" }).click();
    await page.getByText("Aaron Agent can sign in again").first().waitFor();
    await row.getByText("Disabled", { exact: true }).waitFor({ state: "detached" });
    expect(aaron.disabled).toBe(false);
  });

  test("a role change refreshes the list", async ({ page, fake }) => {
    await signIn(page, fake, SEED_USERS.admin);
    await openApp(page, "/settings/people");
    const row = page.getByRole("listitem").filter({ hasText: SEED_USERS.agent });
    await row.getByText("Agent", { exact: true }).waitFor();
    await openActions(page, "Aaron Agent");
    await page.getByRole("menuitemradio", { name: "Team lead" }).click();
    await page.getByText("Aaron Agent’s role changed").first().waitFor();
    await row.getByText("Team lead", { exact: true }).waitFor();
    expect(fake.state.userByEmail(SEED_USERS.agent)!.role).toBe("team_lead");
    await page.keyboard.press("Escape");
    await page.getByRole("menu").waitFor({ state: "detached" });
    // An administrator's own row offers no role change and no disabling.
    await openActions(page, "Alice Admin");
    await expect.poll(() => page.getByRole("menuitemradio", { name: "Agent" }).getAttribute("aria-disabled")).toBe("true");
    expect(await page.getByRole("menuitem", { name: "Disable…" }).count()).toBe(0);
  });
});
