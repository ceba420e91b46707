import { screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { toast } from "@/app-shell/toast";
import { initTexts } from "@/i18n";
import { renderPage } from "@/test/render";
import { serve, type Script } from "@/test/server";
import { MailboxesPage } from "./mailboxes-page";

beforeAll(() => initTexts("en"));
afterEach(() => {
  vi.unstubAllGlobals();
  toast.dismiss();
});

const grouped = { id: "m1", address: "support@example.com", status: "active", default_group_id: "g1" };
const ungrouped = { id: "m2", address: "shop@example.com", status: "degraded", default_group_id: null };
const sync = { summary: { state: "complete", folders_done: 1, folders_read: 1 }, folders: [] };

function script(extra: Script = {}): Script {
  return {
    "GET /mail-accounts": { body: { mail_accounts: [grouped, ungrouped] } },
    "GET /ticket-groups": { body: { groups: [{ id: "g1", parent_id: null, position: 0, name: "Support", color: null }] } },
    "GET /mail-accounts/m1/history": { body: { history_days: 90, live_window_days: 30 } },
    "GET /mail-accounts/m2/history": { body: { history_days: null, live_window_days: 30 } },
    "GET /mail-accounts/m1/sync": { body: sync },
    "GET /mail-accounts/m2/sync": { body: sync },
    "GET /mail-accounts/m1/history/import": { body: { paused: true, cancelled_at: null, connections: 2 } },
    ...extra,
  };
}

function rowOf(address: string): HTMLElement {
  return screen.getByText(address.split("@")[0]!).closest("tr")!;
}

async function openPanel(user: ReturnType<typeof userEvent.setup>, address: string, entry: string) {
  await user.click(screen.getByRole("button", { name: `Settings of mailbox ${address}` }));
  await user.click(await screen.findByRole("menuitem", { name: entry }));
}

function cached(client: ReturnType<typeof renderPage>["queryClient"]): string {
  const queries = client.getQueryCache().getAll().map((query) => query.state);
  const mutations = client.getMutationCache().getAll().map((mutation) => mutation.state);
  return JSON.stringify({ queries, mutations });
}

describe("MailboxesPage panels", { timeout: 60_000 }, () => {
  it("offers File history only with a group, switches a row's panel and leaves other rows alone", async () => {
    const user = userEvent.setup({ delay: null });
    serve(script());
    renderPage(<MailboxesPage />);
    await screen.findByText("support");
    expect(within(rowOf(ungrouped.address)).getByText("Sign-in error")).toBeVisible();
    expect(within(rowOf(grouped.address)).queryByText("Sign-in error")).toBeNull();

    await openPanel(user, grouped.address, "History");
    const history = await screen.findByRole("region", { name: "History" });
    expect(within(history).getByRole("button", { name: "File history" })).toBeVisible();
    // A saved depth outside the choices is offered first.
    await user.click(within(history).getByRole("combobox"));
    expect((await screen.findAllByRole("option")).map((option) => option.textContent)).toEqual([
      "90 days",
      "30 days",
      "6 months",
      "12 months",
      "2 years",
      "5 years",
      "All mail",
    ]);
    await user.keyboard("{Escape}");

    await openPanel(user, ungrouped.address, "History");
    const regions = await screen.findAllByRole("region", { name: "History" });
    expect(regions).toHaveLength(2);
    expect(within(regions[1]!).queryByRole("button", { name: "File history" })).toBeNull();

    // Import replaces History in the first row only.
    await openPanel(user, grouped.address, "Import");
    const imports = await screen.findByRole("region", { name: "Import" });
    expect(await within(imports).findByText("Paused: the archive is not read, new mail still arrives.")).toBeVisible();
    expect(screen.getAllByRole("region", { name: "History" })).toHaveLength(1);
  });

  it("disables Save and shows the range while the live window is out of range", async () => {
    const user = userEvent.setup({ delay: null });
    serve(script());
    renderPage(<MailboxesPage />);
    await screen.findByText("support");
    await openPanel(user, grouped.address, "History");
    const live = await screen.findByLabelText("Live window, days");
    for (const value of ["0", "3651", "2.5"]) {
      await user.clear(live);
      await user.type(live, value);
      expect(screen.getByRole("button", { name: "Save" })).toBeDisabled();
      expect(screen.getByText("1 to 3650 days")).toBeVisible();
    }
    await user.clear(live);
    await user.type(live, "3650");
    expect(screen.getByRole("button", { name: "Save" })).toBeEnabled();
  });

  it("counts the chosen depth, clears the result when the depth changes and names a refused login", async () => {
    const user = userEvent.setup({ delay: null });
    const server = serve(
      script({
        "POST /mail-accounts/m1/history/estimate": [
          { body: { total: 1520, folders: [{ name: "INBOX", in_period: 1500, stored: 20 }, { name: "Shared", in_period: null, stored: 0 }] } },
          { status: 422, body: { code: "mailbox_check_failed", detail: "login_refused" } },
        ],
      }),
    );
    renderPage(<MailboxesPage />);
    await screen.findByText("support");
    await openPanel(user, grouped.address, "History");
    const panel = await screen.findByRole("region", { name: "History" });
    const count = await within(panel).findByRole("button", { name: "Count the messages" });
    await user.click(count);
    const result = await within(panel).findByRole("status", { name: "Messages within the period" });
    expect(result).toHaveTextContent("1,520 messages in the period");
    expect(within(result).getAllByRole("listitem").map((line) => line.textContent)).toEqual([
      "INBOX: 1,500 messages, stored already: 20",
      "Shared: the server cannot count, stored already: 0",
    ]);
    expect(server.sent("POST /mail-accounts/m1/history/estimate")[0]!.body).toEqual({ history_days: 90 });

    await user.click(within(panel).getByRole("combobox"));
    await user.click(await screen.findByRole("option", { name: "All mail" }));
    expect(within(panel).queryByRole("status", { name: "Messages within the period" })).toBeNull();
    await user.click(count);
    expect(await within(panel).findByText("The server refused the mailbox login.")).toBeVisible();
    expect(server.sent("POST /mail-accounts/m1/history/estimate")[1]!.body).toEqual({ history_days: null });
  });

  it("says when the group could not be saved and goes back to the saved group", async () => {
    const user = userEvent.setup({ delay: null });
    const server = serve(script({ "PUT /mail-accounts/m1/default-group": { status: 500, body: { code: "internal" } } }));
    renderPage(<MailboxesPage />);
    await screen.findByText("support");
    const menu = screen.getByRole("combobox", { name: "Group for new tickets of support@example.com" });
    await waitFor(() => expect(menu).toHaveTextContent("Support"));
    await user.click(menu);
    await user.click(await screen.findByRole("option", { name: "No group" }));
    await waitFor(() => expect(toast.snapshot().map((shown) => shown.message)).toEqual(["The request failed. Check your connection and try again."]));
    expect(server.sent("PUT /mail-accounts/m1/default-group")[0]!.body).toEqual({ default_group_id: null });
    await waitFor(() => expect(menu).toHaveTextContent("Support"));
  });
});

describe("MailboxLoginForm", { timeout: 60_000 }, () => {
  it("shows a refused login with the server's words, then saves and keeps no password anywhere", async () => {
    const user = userEvent.setup({ delay: null });
    const server = serve(
      script({
        "PUT /mail-accounts/m2/login": [
          { status: 422, body: { code: "mailbox_login_refused", detail: "NO [AUTHENTICATIONFAILED]" } },
          { body: { ...ungrouped, status: "active" } },
        ],
      }),
    );
    const { queryClient } = renderPage(<MailboxesPage />);
    await screen.findByText("shop");
    await user.click(within(rowOf(ungrouped.address)).getByRole("button", { name: "Update password" }));
    const panel = await screen.findByRole("region", { name: "Password" });
    expect(within(panel).getByText(/no longer accepts the stored password/)).toBeVisible();
    const save = within(panel).getByRole("button", { name: "Check and save" });
    expect(save).toBeDisabled();

    await user.type(within(panel).getByLabelText("Password"), "Hunter-22");
    await user.click(save);
    const refused = await within(panel).findByRole("alert");
    expect(refused).toHaveTextContent("The server refused the login — nothing was changed");
    expect(refused).toHaveTextContent("NO [AUTHENTICATIONFAILED]");
    expect(within(panel).getByLabelText("Password")).toHaveValue("Hunter-22");

    const listed = server.count("GET /mail-accounts");
    await user.type(within(panel).getByLabelText("Username"), "  shop-login ");
    await user.click(save);
    expect(await within(panel).findByText("Password saved; the mailbox is read again.")).toBeVisible();
    expect(within(panel).getByLabelText("Password")).toHaveValue("");
    expect(server.sent("PUT /mail-accounts/m2/login").map((request) => request.body)).toEqual([
      { password: "Hunter-22" },
      { password: "Hunter-22", username: "shop-login" },
    ]);
    // The list is asked for again after the save.
    await waitFor(() => expect(server.count("GET /mail-accounts")).toBeGreaterThan(listed));
    expect(cached(queryClient)).not.toContain("Hunter-22");
  });
});
