// The workspace in Chromium against the fake server: a save sends only the changed members with
// If-Match, a colleague's change reloads a clean form and keeps a form with edits, leaving edits asks
// first (but a search change of the same item does not), and a file downloads only once it is clean.
//
// Accessibility: the lines marked "axe:" are the main states of this screen, where the suite's shared
// accessibility check (wide and narrow) is to run once the suite has it.
import type { Page } from "playwright-core";
import { describe } from "vitest";
import { FakeClient } from "../fake-server/src/client.js";
import { workspaceItemsOf } from "../fake-server/src/routes/workspace.js";
import { SEED_USERS } from "../fake-server/src/seed.js";
import type { RunningFakeServer } from "../fake-server/src/serve.js";
import { expect, openApp, requests, screenBuilt, signIn, test } from "./fixtures.js";

const detail = (page: Page) => page.getByRole("region", { name: "Item" });
const list = (page: Page) => page.getByRole("region", { name: "Notes and files" });

function seeded(fake: RunningFakeServer) {
  const all = workspaceItemsOf(fake.state);
  return { note: all.find((x) => x.kind === "note")!, clean: all.find((x) => x.file?.scan === "clean")!, pending: all.find((x) => x.file?.scan === "pending")! };
}

async function openItem(page: Page, id: string): Promise<void> {
  await page.setViewportSize({ width: 1400, height: 900 });
  await openApp(page, `/workspace?item=${id}`);
  await detail(page).getByLabel("Title").waitFor({ timeout: 15_000 });
}

/** A colleague's change through the API, which the page learns of through the change feed. */
async function colleagueRenames(fake: RunningFakeServer, id: string, title: string): Promise<void> {
  const colleague = FakeClient.remote(fake.url);
  expect((await colleague.login(SEED_USERS.admin)).status).toBe(200);
  const version = workspaceItemsOf(fake.state).find((x) => x.id === id)!.version;
  const answer = await colleague.request("PATCH", `/api/v1/workspace-items/${id}`, { json: { title }, headers: { "if-match": `"${version}"` } });
  expect(answer.status).toBe(200);
}

describe.skipIf(!screenBuilt("/workspace"))("workspace", () => {
  test("saves only the changed members with If-Match", async ({ page, fake, control }) => {
    await signIn(page, fake, SEED_USERS.agent);
    const { note } = seeded(fake);
    await openItem(page, note.id);
    // axe: list and item
    await detail(page).getByLabel("Tags").fill("policy, vip,, vip");
    await detail(page).getByRole("button", { name: "Save" }).click();
    await expect.poll(() => workspaceItemsOf(fake.state).find((x) => x.id === note.id)!.tags).toEqual(["policy", "vip"]);
    const patches = (await requests(control, `/api/v1/workspace-items/${note.id}`)).filter((r) => r.method === "PATCH");
    expect(patches.map((r) => [r.headers["if-match"], JSON.parse(r.body), r.status])).toEqual([['"1"', { tags: ["policy", "vip"] }, 200]]);
    await expect.poll(() => detail(page).getByRole("button", { name: "Save" }).isDisabled()).toBe(true);
  });

  test("a colleague's change reloads a clean form and keeps a form with edits", async ({ page, fake }) => {
    await signIn(page, fake, SEED_USERS.agent);
    const { note } = seeded(fake);
    await openItem(page, note.id);

    await colleagueRenames(fake, note.id, "Returns policy 2026");
    await expect.poll(() => detail(page).getByLabel("Title").inputValue(), { timeout: 30_000 }).toBe("Returns policy 2026");
    expect(await detail(page).getByText("A colleague changed this item while you were editing.", { exact: false }).count()).toBe(0);

    await detail(page).getByLabel("Note text").fill("My own edit");
    await colleagueRenames(fake, note.id, "Returns policy 2027");
    await detail(page).getByText("A colleague changed this item while you were editing. Your edits are kept in the form.").waitFor({ timeout: 30_000 });
    // axe: changed meanwhile
    expect(await detail(page).getByLabel("Note text").inputValue()).toBe("My own edit");
    expect(await detail(page).getByLabel("Title").inputValue()).toBe("Returns policy 2026");
    page.once("dialog", (dialog) => {
      expect(dialog.message()).toBe("Discard unsaved changes?");
      void dialog.accept();
    });
    await detail(page).getByRole("button", { name: "Load the current version" }).click();
    await expect.poll(() => detail(page).getByLabel("Title").inputValue()).toBe("Returns policy 2027");
    expect(await detail(page).getByLabel("Note text").inputValue()).toBe(note.body);
  });

  test("asks before leaving edits for another item, but not for a search change of the same item", async ({ page, fake }) => {
    await signIn(page, fake, SEED_USERS.agent);
    const { note, clean } = seeded(fake);
    await openItem(page, note.id);
    await detail(page).getByLabel("Title").fill("Edited title");

    // A filter change keeps the item: no question, the edits stay.
    let asked = 0;
    page.on("dialog", (dialog) => {
      asked++;
      void (dialog.message() === "Discard unsaved changes?" && asked === 1 ? dialog.dismiss() : dialog.accept());
    });
    await list(page).getByRole("button", { name: "Notes", exact: true }).click();
    await expect.poll(() => new URL(page.url()).searchParams.get("kind")).toBe("note");
    expect(asked).toBe(0);
    expect(await detail(page).getByLabel("Title").inputValue()).toBe("Edited title");

    // Another item: asked; dismissed, the edits stay; accepted the second time, the other item opens.
    await list(page).getByRole("button", { name: "All", exact: true }).click();
    await list(page).getByRole("button", { name: /Price list/ }).click();
    await expect.poll(() => asked).toBe(1);
    expect(new URL(page.url()).searchParams.get("item")).toBe(note.id);
    expect(await detail(page).getByLabel("Title").inputValue()).toBe("Edited title");
    await list(page).getByRole("button", { name: /Price list/ }).click();
    await expect.poll(() => new URL(page.url()).searchParams.get("item")).toBe(clean.id);
    expect(asked).toBe(2);
  });

  test("downloads a file only once it is clean", async ({ page, fake }) => {
    await signIn(page, fake, SEED_USERS.agent);
    const { clean, pending } = seeded(fake);
    await openItem(page, pending.id);
    await detail(page).getByText("The antivirus is checking the file. You can download it once the check is done.").waitFor();
    expect(await detail(page).getByRole("button", { name: "Download" }).count()).toBe(0);
    await openItem(page, clean.id);
    // axe: clean file
    const [download] = await Promise.all([page.waitForEvent("download"), detail(page).getByRole("button", { name: "Download" }).click()]);
    expect(download.suggestedFilename()).toBe("price-list.txt");
  });
});
