// The Afterbuy settings in Chromium against the fake server: refused and unanswered tokens keep what
// was typed, a connection made with its groups, a group another connection holds, token replacement
// and disconnecting. Tokens never come back from the server and never reach the page's storage.
import type { Page } from "playwright-core";
import { describe } from "vitest";
import { SEED_USERS } from "../fake-server/src/seed.js";
import type { RunningFakeServer } from "../fake-server/src/serve.js";
import type { ConnectionRecord } from "../fake-server/src/routes/afterbuy.js";
import { expectAccessible } from "./accessibility.js";
import { expect, openApp, requests, screenBuilt, signIn, test } from "./fixtures.js";

/** Polls wait generously: the suite must pass on a heavily loaded machine. */
const settle = { timeout: 15_000 };

async function openAfterbuy(page: Page, fake: RunningFakeServer): Promise<void> {
  await signIn(page, fake, SEED_USERS.admin);
  await page.setViewportSize({ width: 1400, height: 900 });
  await openApp(page, "/settings/afterbuy");
  await page.getByRole("list", { name: "Afterbuy" }).waitFor({ timeout: 15_000 });
}

const connections = (fake: RunningFakeServer) => fake.state.collection<ConnectionRecord>("afterbuy-connections");
const row = (page: Page, name: string) => page.locator("[data-connection]").filter({ has: page.getByText(name, { exact: true }) });

describe.skipIf(!screenBuilt("/settings/afterbuy"))("Afterbuy settings", () => {
  test("refused tokens keep the typed values; a new connection takes its groups", async ({ page, fake, control }) => {
    await openAfterbuy(page, fake);
    await row(page, "Shop Berlin").getByText("Sales and subgroups", { exact: true }).waitFor();
    await expectAccessible(page);

    await page.getByRole("button", { name: "Connect an account" }).click();
    const form = page.getByRole("form", { name: "New Afterbuy connection" });
    const name = form.getByLabel("Name", { exact: true });
    const partner = form.getByLabel("Partner Token", { exact: true });
    const account = form.getByLabel("Account Token", { exact: true });
    const connect = form.getByRole("button", { name: "Connect", exact: true });
    await name.fill("Shop Hamburg");
    await partner.fill("   ");
    await account.fill("account-7");
    await expect.poll(() => connect.isDisabled()).toBe(true);
    await partner.fill("refused-partner-1");
    await form.getByRole("checkbox", { name: "Support", exact: true }).check();
    await expect.poll(() => form.getByRole("checkbox", { name: /^Returns/ }).isDisabled()).toBe(true);
    await form.getByText("— included in “Support”").first().waitFor();
    await expectAccessible(page);
    await connect.click();
    await form.getByText("Afterbuy did not accept the tokens. PartnerToken unknown (error 9).").waitFor(settle);
    expect(await name.inputValue()).toBe("Shop Hamburg");
    expect(await partner.inputValue()).toBe("refused-partner-1");
    expect(await account.inputValue()).toBe("account-7");

    await partner.fill("unavailable-partner");
    await connect.click();
    await form.getByText("Afterbuy is not answering right now; nothing was saved. Try again later.").waitFor(settle);
    expect(await account.inputValue()).toBe("account-7");

    // Sales belongs to the other connection already.
    await form.getByRole("checkbox", { name: "Sales", exact: true }).check();
    await partner.fill("partner-7");
    await connect.click();
    await form.getByText("A group is already connected to “Shop Berlin”").waitFor(settle);
    await form.getByRole("checkbox", { name: "Sales", exact: true }).uncheck();
    await connect.click();
    await row(page, "Shop Hamburg").getByText("Support and subgroups", { exact: true }).waitFor(settle);
    await page.getByText("Afterbuy connected", { exact: true }).first().waitFor();

    const support = fake.state.data.groups.find((g) => g.name === "Support")!.id;
    const made = connections(fake).find((c) => c.name === "Shop Hamburg")!;
    expect(made).toMatchObject({ groups: [support], partner_token: "partner-7", account_token: "account-7" });
    const posts = (await requests(control, "/api/v1/afterbuy/connections")).filter((r) => r.method === "POST");
    expect(posts.map((r) => r.status)).toEqual([422, 503, 409, 201]);
    for (const get of (await requests(control, "/api/v1/afterbuy/connections")).filter((r) => r.method === "GET")) expect(get.status).toBe(200);
    const stored = await page.evaluate(() => JSON.stringify({ ...localStorage }) + JSON.stringify({ ...sessionStorage }));
    expect(stored).not.toContain("partner-7");
    expect(await page.content()).not.toContain("partner-7");
  });

  test("edits without token fields, replaces tokens from empty fields and disconnects after confirming", async ({ page, fake, control }) => {
    await openAfterbuy(page, fake);
    const line = row(page, "Shop Berlin");
    await line.getByRole("button", { name: "Edit", exact: true }).click();
    const form = page.getByRole("form", { name: "Shop Berlin" });
    expect(await form.getByLabel("Partner Token").count()).toBe(0);
    await form.getByLabel("Name", { exact: true }).fill("Shop Berlin-Mitte");
    await form.getByRole("button", { name: "Save", exact: true }).click();
    const renamed = row(page, "Shop Berlin-Mitte");
    await renamed.waitFor(settle);

    await renamed.getByRole("button", { name: "Replace tokens", exact: true }).click();
    const tokens = renamed.getByRole("form", { name: "Replace tokens" });
    expect(await tokens.getByLabel("Partner Token", { exact: true }).inputValue()).toBe("");
    await tokens.getByLabel("Partner Token", { exact: true }).fill(" partner-9 ");
    await tokens.getByLabel("Account Token", { exact: true }).fill("account-9");
    await tokens.getByRole("button", { name: "Replace tokens", exact: true }).click();
    await expect.poll(() => renamed.getByRole("form", { name: "Replace tokens" }).count(), settle).toBe(0);
    expect(connections(fake)[0]).toMatchObject({ name: "Shop Berlin-Mitte", partner_token: "partner-9", account_token: "account-9", version: 3 });
    const replaced = (await requests(control, "/api/v1/afterbuy/connections")).filter((r) => r.path.endsWith("/tokens"));
    expect(replaced.map((r) => [JSON.parse(r.body), r.headers["if-match"]])).toEqual([[{ partner_token: "partner-9", account_token: "account-9" }, '"2"']]);

    await renamed.getByRole("button", { name: "Disconnect", exact: true }).click();
    await renamed.getByRole("button", { name: "Really disconnect", exact: true }).click();
    await page.getByText("Afterbuy is not connected yet").waitFor(settle);
    expect(connections(fake)).toEqual([]);
  });
});
