// The contacts screen in Chromium against the fake server: the search sends one request after fast
// typing, and the edit, the company rename and the merge carry the record's version (a colleague's
// change in between answers 412, which the application's error toast reports).
//
// Accessibility: the lines marked "axe:" are the main states of this screen, where the suite's shared
// accessibility check (wide and narrow) is to run once the suite has it.
import type { Page } from "playwright-core";
import { describe } from "vitest";
import { contactsOf } from "../fake-server/src/routes/contacts.js";
import type { ServerState } from "../fake-server/src/state.js";
import { SEED_USERS } from "../fake-server/src/seed.js";
import { expect, openApp, requests, screenBuilt, signIn, test } from "./fixtures.js";

const list = (page: Page) => page.getByRole("region", { name: "Contact list" });
const card = (page: Page) => page.getByRole("region", { name: "Contact card" });

/** A contact of the seed with a company and a name, and one without a company to merge into it. */
function pickContacts(state: ServerState) {
  const all = contactsOf(state);
  const named = all.find((x) => x.company_id !== null && x.display_name !== null)!;
  const other = all.find((x) => x !== named && x.company_id === null)!;
  return { named, other };
}

async function openContact(page: Page, id: string): Promise<void> {
  await page.setViewportSize({ width: 1400, height: 900 });
  await openApp(page, `/contacts?contact=${id}`);
  await card(page).getByRole("button", { name: "Edit" }).waitFor({ timeout: 15_000 });
}

describe.skipIf(!screenBuilt("/contacts"))("contacts", () => {
  test("sends one list request for fast typing and keeps the chosen contact", async ({ page, fake, control }) => {
    await signIn(page, fake, SEED_USERS.agent);
    const { named } = pickContacts(fake.state);
    await openContact(page, named.id);
    // axe: list and card
    const before = (await requests(control, "/api/v1/contacts")).filter((r) => r.method === "GET" && r.path === "/api/v1/contacts").length;
    const needle = named.emails[0]!.slice(0, 6);
    await list(page).getByRole("searchbox", { name: "Name, address or company" }).pressSequentially(needle, { delay: 20 });
    await expect.poll(() => new URL(page.url()).searchParams.get("q")).toBe(needle);
    expect(new URL(page.url()).searchParams.get("contact")).toBe(named.id);
    await list(page).getByRole("button", { name: new RegExp(named.display_name!) }).first().waitFor();
    const lists = (await requests(control, "/api/v1/contacts")).filter((r) => r.method === "GET" && r.path === "/api/v1/contacts");
    const typed = lists.slice(before);
    expect(typed.map((r) => new URLSearchParams(r.query).get("q"))).toEqual([needle]);
    expect(new URLSearchParams(typed[0]!.query).get("newsletters")).toBe("false");
  });

  test("edits, renames and merges with If-Match, and a colleague's change in between toasts", async ({ page, fake, control }) => {
    await signIn(page, fake, SEED_USERS.agent);
    const { named, other } = pickContacts(fake.state);
    await openContact(page, named.id);

    // Edit: the name trimmed, no company.
    await card(page).getByRole("button", { name: "Edit" }).click();
    // axe: edit form
    await card(page).getByLabel("Name (empty — from the next letter)").fill("  Renamed Person  ");
    await card(page).getByRole("button", { name: "No company" }).click();
    await card(page).getByRole("button", { name: "Save" }).click();
    await card(page).getByRole("heading", { name: "Renamed Person" }).waitFor();
    const patches = (await requests(control, `/api/v1/contacts/${named.id}`)).filter((r) => r.method === "PATCH");
    expect(patches.map((r) => [r.headers["if-match"], JSON.parse(r.body), r.status])).toEqual([
      ['"1"', { display_name: "Renamed Person", company_id: null }, 200],
    ]);

    // A colleague changes the contact while the form is open: the save answers 412 and a toast says so.
    await card(page).getByRole("button", { name: "Edit" }).click();
    named.version++;
    await card(page).getByLabel("Name (empty — from the next letter)").fill("Second Name");
    await card(page).getByRole("button", { name: "Save" }).click();
    await page.getByText("The data changed. Refresh and try again.", { exact: true }).waitFor();
    const last = (await requests(control, `/api/v1/contacts/${named.id}`)).filter((r) => r.method === "PATCH").at(-1)!;
    expect([last.headers["if-match"], last.status]).toEqual(['"2"', 412]);
    await card(page).getByRole("button", { name: "Cancel" }).click();

    // Rename the company of another contact.
    const withCompany = contactsOf(fake.state).find((x) => x.company_id !== null && x !== named)!;
    const company = fake.state.data.customerCompanies.find((x) => x.id === withCompany.company_id)!;
    await openContact(page, withCompany.id);
    await card(page).getByRole("button", { name: "Rename the company" }).click();
    const field = card(page).getByLabel("Company name");
    expect(await field.evaluate((input: HTMLInputElement) => [input === document.activeElement, input.selectionStart, input.selectionEnd])).toEqual([
      true,
      0,
      company.name.length,
    ]);
    await field.fill("Renamed Company");
    await card(page).getByRole("button", { name: "Save" }).click();
    await card(page).getByText("Renamed Company").waitFor();
    const rename = (await requests(control, `/api/v1/companies/${company.id}`)).filter((r) => r.method === "PATCH");
    expect(rename.map((r) => [r.headers["if-match"], JSON.parse(r.body), r.status])).toEqual([['"1"', { name: "Renamed Company" }, 200]]);

    // Merge: the duplicate is found by address, asked for, and gone afterwards.
    await card(page).getByRole("button", { name: "Merge a duplicate" }).click();
    await card(page).getByLabel("Find the duplicate: name or address").fill(other.emails[0]!);
    await card(page).getByRole("button", { name: new RegExp(other.emails[0]!.replace(/[.+]/g, "\\$&")) }).click();
    // axe: merge confirmation
    await card(page).getByRole("alertdialog", { name: "Merge a duplicate" }).getByRole("button", { name: "Merge", exact: true }).click();
    await card(page).getByText(other.emails[0]!, { exact: true }).waitFor();
    const merges = (await requests(control, `/api/v1/contacts/${withCompany.id}/merge`)).filter((r) => r.method === "POST");
    expect(merges.map((r) => [r.headers["if-match"], JSON.parse(r.body), r.status])).toEqual([['"1"', { source_id: other.id }, 200]]);
    expect(contactsOf(fake.state).some((x) => x.id === other.id)).toBe(false);
  });
});
