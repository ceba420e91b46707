import { screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { setUpAppTests } from "@/test/app";
import { renderPage } from "@/test/render";
import { serve } from "@/test/server";
import type { QueryClient } from "@tanstack/react-query";
import { vi } from "vitest";
import { toast } from "@/app-shell/toast";
import { keyUnder } from "./changes";
import { ContactsPage } from "./contacts-page";
import { contactLabel, contactListParams, contactLongForm, contactPatchBody, validateContactsSearch, type ContactsSearch } from "./model";

let client: QueryClient;
setUpAppTests((fresh) => (client = fresh));

describe("contacts address state", () => {
  it.each([
    [{}, { q: undefined, contact: undefined }],
    [{ q: "   ", contact: "" }, { q: undefined, contact: undefined }],
    [{ q: " anna ", contact: "c-1" }, { q: " anna ", contact: "c-1" }],
    [{ q: 42, contact: ["c-1"] }, { q: undefined, contact: undefined }],
    [{ q: "x", other: "dropped" }, { q: "x", contact: undefined }],
  ])("%j becomes %j", (raw, expected) => {
    expect(validateContactsSearch(raw as Record<string, unknown>)).toEqual(expected);
  });
});

describe("contact names and change bodies", () => {
  it.each([
    [{ display_name: "Anna Berg", emails: ["anna@example.com", "a@b.test"] }, "Anna Berg", "Anna Berg <anna@example.com>"],
    [{ display_name: "  ", emails: ["anna@example.com"] }, "anna@example.com", "anna@example.com"],
    [{ display_name: null, emails: ["anna@example.com"] }, "anna@example.com", "anna@example.com"],
    [{ emails: [] }, "", ""],
  ])("%j is labelled %j, long form %j", (contact, label, long) => {
    expect(contactLabel(contact)).toBe(label);
    expect(contactLongForm(contact)).toBe(long);
  });

  it.each([
    ["  Anna  ", "co-1", { display_name: "Anna", company_id: "co-1" }],
    ["   ", null, { display_name: null, company_id: null }],
    ["", "co-2", { display_name: null, company_id: "co-2" }],
  ])("name %j with company %j sends %j", (name, company, body) => {
    expect(contactPatchBody(name, company)).toEqual(body);
  });

  it("asks for the list without q unless set, newsletters false unless shown", () => {
    expect(contactListParams(undefined, false)).toEqual({ newsletters: false, limit: 50 });
    expect(contactListParams("anna", true)).toEqual({ q: "anna", newsletters: true, limit: 50 });
  });

  it("refetches by path segment, never by text prefix", () => {
    const paths = ["/contacts", "/tickets"];
    expect(keyUnder(["/contacts", {}, "pages"], paths)).toBe(true);
    expect(keyUnder(["/contacts/c-1"], paths)).toBe(true);
    expect(keyUnder(["/tickets/counts"], paths)).toBe(true);
    expect(keyUnder(["/contactsx"], paths)).toBe(false);
    expect(keyUnder(["/mail-accounts"], paths)).toBe(false);
  });
});

const anna = {
  id: "c-1",
  display_name: "Anna Berg",
  emails: ["anna@example.com"],
  company: { id: "co-1", name: "Example Retail", version: 3 },
  ticket_count: 2,
  first_seen_at: "2026-01-02T10:00:00Z",
  last_seen_at: "2026-03-02T10:00:00Z",
  version: 7,
};
const twin = { id: "c-2", display_name: null, emails: ["anna.b@example.com"], ticket_count: 1 };

function renderContacts(initial: ContactsSearch, mayOrderPrivacy = false) {
  const changes: ContactsSearch[] = [];
  let search = initial;
  const page = renderPage(() => (
    <ContactsPage
      search={search}
      mayOrderPrivacy={mayOrderPrivacy}
      onChange={(next) => {
        changes.push(next);
        search = next;
      }}
    />
  ), { queryClient: client });
  return { ...page, changes };
}

describe("contacts page", () => {
  it("sets q from trimmed text after typing stops and never a q of spaces", async () => {
    const server = serve({ "GET /contacts": { body: { items: [anna], next_cursor: null } } });
    const { changes } = renderContacts({});
    const u = userEvent.setup();
    const field = await screen.findByRole("searchbox", { name: "Name, address or company" });
    await u.type(field, "   ");
    await waitFor(() => expect(changes).toEqual([{ q: undefined, contact: undefined }]));
    await u.type(field, " anna ");
    await waitFor(() => expect(changes.at(-1)).toEqual({ q: "anna", contact: undefined }));
    expect(server.sent("GET /contacts").every((request) => request.query.get("newsletters") === "false")).toBe(true);
  });

  it("saves the name and company with If-Match of the contact, and a blank name as null", async () => {
    const server = serve({
      "GET /contacts": { body: { items: [anna] } },
      "GET /contacts/c-1": { body: anna },
      "GET /tickets": { body: { items: [] } },
      "PATCH /contacts/c-1": { body: { ...anna, version: 8 } },
    });
    renderContacts({ contact: "c-1" });
    const u = userEvent.setup();
    await u.click(await screen.findByRole("button", { name: "Edit" }));
    const name = screen.getByLabelText("Name (empty — from the next letter)");
    await u.clear(name);
    await u.type(name, "   ");
    await u.click(screen.getByRole("button", { name: "No company" }));
    const countBefore = server.count("GET /contacts/c-1");
    await u.click(screen.getByRole("button", { name: "Save" }));
    await waitFor(() => expect(server.count("PATCH /contacts/c-1")).toBe(1));
    const [patch] = server.sent("PATCH /contacts/c-1");
    expect(patch!.body).toEqual({ display_name: null, company_id: null });
    expect(patch!.headers.get("If-Match")).toBe('"7"');
    expect(patch!.headers.get("Idempotency-Key")).toMatch(/^[0-9a-f-]{36}$/);
    await waitFor(() => expect(server.count("GET /contacts/c-1")).toBeGreaterThan(countBefore));
  });

  it("never offers the contact itself as its duplicate and asks before merging", async () => {
    const server = serve({
      "GET /contacts": (request) => ({ body: { items: request.query.get("limit") === "10" ? [anna, twin] : [anna] } }),
      "GET /contacts/c-1": { body: anna },
      "GET /tickets": { body: { items: [] } },
      "POST /contacts/c-1/merge": { body: anna },
    });
    renderContacts({ contact: "c-1" });
    const u = userEvent.setup();
    await u.click(await screen.findByRole("button", { name: "Merge a duplicate" }));
    await u.type(screen.getByLabelText("Find the duplicate: name or address"), "anna");
    const pick = await screen.findByRole("button", { name: "anna.b@example.com" });
    expect(screen.queryByRole("button", { name: /^Anna Berg/ })).toBeNull();
    await u.click(pick);
    expect(
      screen.getByText(
        "The addresses and tickets of «anna.b@example.com» go to «Anna Berg <anna@example.com>», and «anna.b@example.com» is gone. This cannot be undone.",
      ),
    ).toBeInTheDocument();
    expect(server.count("POST /contacts/c-1/merge")).toBe(0);
    await u.click(screen.getByRole("button", { name: "Merge" }));
    await waitFor(() => expect(server.count("POST /contacts/c-1/merge")).toBe(1));
    expect(server.sent("POST /contacts/c-1/merge")[0]!.body).toEqual({ source_id: "c-2" });
    expect(server.sent("POST /contacts/c-1/merge")[0]!.headers.get("If-Match")).toBe('"7"');
  });

  it("shows the privacy actions only with the right, and asks for the contact's tickets", async () => {
    const server = serve({
      "GET /contacts": { body: { items: [anna] } },
      "GET /contacts/c-1": { body: anna },
      "GET /tickets": { body: { items: [{ id: "t-1", number: 12, subject: "", status: "open", updated_at: "2026-03-02T10:00:00Z" }] } },
    });
    const { unmount } = renderContacts({ contact: "c-1" });
    expect(await screen.findByText("(no subject)")).toBeInTheDocument();
    expect(screen.queryByRole("button", { name: "Export data" })).toBeNull();
    const query = server.sent("GET /tickets")[0]!.query;
    expect(Object.fromEntries(query)).toEqual({ view: "all", contact_id: "c-1", limit: "20" });
    unmount();
    renderContacts({ contact: "c-1" }, true);
    expect(await screen.findByRole("button", { name: "Export data" })).toBeInTheDocument();
  });

  it.each([
    ["not_a_subject", "A mailbox or staff address of the company is not a data subject's address."],
    ["constructor", "Could not order the export."],
    ["something_else", "Could not order the export."],
  ])("an export refused with %s toasts %j", async (code, text) => {
    serve({
      "GET /contacts": { body: { items: [anna] } },
      "GET /contacts/c-1": { body: anna },
      "GET /tickets": { body: { items: [] } },
      "POST /subject-exports": { status: 400, body: { code } },
    });
    const shown = vi.spyOn(toast, "error");
    renderContacts({ contact: "c-1" }, true);
    await userEvent.setup().click(await screen.findByRole("button", { name: "Export data" }));
    await waitFor(() => expect(shown).toHaveBeenCalledWith(text));
  });

  it("orders an export again with a new key after a success, a retry after a failure with the same", async () => {
    const server = serve({
      "GET /contacts": { body: { items: [anna] } },
      "GET /contacts/c-1": { body: anna },
      "GET /tickets": { body: { items: [] } },
      "POST /subject-exports": [new TypeError("Failed to fetch"), { status: 202, body: {} }, { status: 202, body: {} }],
    });
    const shown = vi.spyOn(toast, "success");
    renderContacts({ contact: "c-1" }, true);
    const u = userEvent.setup();
    const button = await screen.findByRole("button", { name: "Export data" });
    for (const [index, successes] of [0, 1, 2].entries()) {
      await waitFor(() => expect(button).toBeEnabled());
      await u.click(button);
      await waitFor(() => expect(server.count("POST /subject-exports")).toBe(index + 1));
      await waitFor(() => expect(shown).toHaveBeenCalledTimes(successes));
    }
    const keys = server.sent("POST /subject-exports").map((request) => request.headers.get("idempotency-key"));
    expect(server.sent("POST /subject-exports").map((request) => request.body)).toEqual(Array(3).fill({ address: "anna@example.com" }));
    expect(keys[1]).toBe(keys[0]);
    expect(keys[2]).not.toBe(keys[1]);
  });
});
