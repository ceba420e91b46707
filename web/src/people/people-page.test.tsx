import { screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import type { QueryClient } from "@tanstack/react-query";
import { toast } from "@/app-shell/toast";
import type { SessionUser } from "@/start/session";
import { setUpAppTests } from "@/test/app";
import { renderPage } from "@/test/render";
import { serve, type Script } from "@/test/server";
import { PeoplePage } from "./people-page";

let client: QueryClient;
setUpAppTests((fresh) => (client = fresh));

const lead: SessionUser = { id: "u-lead", name: "Leo Lead", email: "leo@x.test", role: "team_lead" };
const users = [
  { id: "u-admin", name: "Alice Admin", email: "alice@x.test", role: "admin", status: "active" },
  { id: "u-lead", name: "Leo Lead", email: "leo@x.test", role: "team_lead", status: "active" },
  { id: "u-agent", name: "Aaron Agent", email: "aaron@x.test", role: "agent", status: "active" },
];

function script(extra: Script = {}): Script {
  return {
    "GET /profiles/mine": { body: { id: "p", rights: [{ right: "users.edit", scope: "all" }] } },
    "GET /profiles": { status: 403, body: { code: "forbidden" } },
    "GET /users": { body: { users } },
    "GET /invitations": { body: { invitations: [] } },
    ...extra,
  };
}

describe("people page", () => {
  it("reads profiles only with the right to see them, so no refusal toast appears", async () => {
    const server = serve(script(), { timerTurn: true });
    renderPage(<PeoplePage user={lead} />, { queryClient: client, strict: false });
    await screen.findByText("In the company · 3");
    expect(server.count("GET /profiles")).toBe(0);
    expect(server.sent("GET /users")[0]!.query.get("include_disabled")).toBe("true");
    expect(toast.snapshot()).toEqual([]);
    // A team lead manages agents and team leads only.
    expect(screen.queryByRole("button", { name: "Actions for Alice Admin" })).toBeNull();
    expect(screen.getByRole("button", { name: "Actions for Aaron Agent" })).toBeInTheDocument();
  });

  it("hands a disabled colleague's tickets to the chosen heir and refreshes every users list", async () => {
    const server = serve(
      script({
        "POST /users/u-agent/disable": [
          { status: 409, body: { code: "assignee_unavailable" } },
          { body: { reassigned: 4 } },
        ],
      }),
      { timerTurn: true },
    );
    client.setQueryData(["/users"], { users });
    renderPage(<PeoplePage user={lead} />, { queryClient: client, strict: false });
    await userEvent.click(await screen.findByRole("button", { name: "Actions for Aaron Agent" }));
    await userEvent.click(await screen.findByRole("menuitem", { name: "Disable…" }));
    const dialog = await screen.findByRole("dialog", { name: "Disable Aaron Agent?" });
    await userEvent.click(screen.getByRole("combobox", { name: "Hand open tickets to" }));
    const options = (await screen.findAllByRole("option")).map((option) => option.textContent);
    expect(options).toEqual(["Nobody — leave them unassigned", "Alice Admin", "Leo Lead"]);
    await userEvent.click(screen.getByRole("option", { name: "Leo Lead" }));
    await userEvent.click(screen.getByRole("button", { name: "Disable" }));
    await screen.findByText("The chosen colleague cannot take the tickets: they are disabled or gone.");
    expect(dialog).toBeInTheDocument();
    await userEvent.click(screen.getByRole("button", { name: "Disable" }));
    await waitFor(() => expect(toast.snapshot().map((t) => t.message)).toContain("Aaron Agent disabled; tickets handed over: 4"));
    const sent = server.sent("POST /users/u-agent/disable");
    expect(sent.map((r) => r.body)).toEqual([{ reassign_to: "u-lead" }, { reassign_to: "u-lead" }]);
    expect(sent[0]!.headers.get("idempotency-key")).not.toBe(sent[1]!.headers.get("idempotency-key"));
    expect(client.getQueryState(["/users"])?.isInvalidated).toBe(true);
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("assigns a profile to an active agent with a new key per request, and toasts a refusal in the profile's words", async () => {
    const admin: SessionUser = { id: "u-admin", name: "Alice Admin", email: "alice@x.test", role: "admin" };
    const server = serve(
      script({
        "GET /profiles/mine": { body: { id: null, rights: null } },
        "GET /profiles": { body: { items: [{ id: "p1", version: 1, name: "Desk", rights: [], user_ids: ["u-agent"] }] } },
        "PUT /users/u-agent/profile": [{ body: {} }, { status: 422, body: { code: "profile_not_for_role" } }],
      }),
      { timerTurn: true },
    );
    renderPage(<PeoplePage user={admin} />, { queryClient: client, strict: false });
    const menu = await screen.findByRole("combobox", { name: "Profile of Aaron Agent" });
    expect(menu).toHaveTextContent("Desk");
    // Administrators keep their role's profile: no menu.
    expect(screen.queryByRole("combobox", { name: "Profile of Alice Admin" })).toBeNull();
    for (const expected of ["Profile of Aaron Agent changed", "Administrators and auditors take no profile."]) {
      await userEvent.click(screen.getByRole("combobox", { name: "Profile of Aaron Agent" }));
      await userEvent.click(await screen.findByRole("option", { name: "Role profile" }));
      await waitFor(() => expect(toast.snapshot().map((t) => t.message)).toContain(expected));
    }
    const sent = server.sent("PUT /users/u-agent/profile");
    expect(sent.map((r) => r.body)).toEqual([{ profile_id: null }, { profile_id: null }]);
    expect(sent[0]!.headers.get("idempotency-key")).not.toBe(sent[1]!.headers.get("idempotency-key"));
  });
});
