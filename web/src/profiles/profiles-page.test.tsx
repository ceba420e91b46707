import { screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import type { QueryClient } from "@tanstack/react-query";
import { toast } from "@/app-shell/toast";
import type { SessionUser } from "@/start/session";
import { setUpAppTests } from "@/test/app";
import { renderPage } from "@/test/render";
import { serve, type Script } from "@/test/server";
import { ProfilesPage } from "./profiles-page";

let client: QueryClient;
setUpAppTests((fresh) => (client = fresh));

const admin: SessionUser = { id: "u1", name: "Ann Admin", email: "ann@x.test", role: "admin" };
const catalogue = [
  { key: "templates.edit", section: "administration", personal: false },
  { key: "filters.edit", section: "items", personal: true },
];
const desk = (version: number, name = "Desk") => ({
  id: "p1",
  version,
  name,
  rights: [{ right: "templates.edit", scope: "all" }],
  formats: { new: "html", reply: "auto", forward: "auto" },
  download_extensions: ["*"],
  upload_extensions: ["*"],
  user_ids: [],
});

function script(items: unknown[][], extra: Script = {}): Script {
  return {
    "GET /profiles/mine": { body: { id: null, rights: null } },
    "GET /profiles": items.map((list) => ({ body: { items: list, catalogue, builtin: [{ role: "agent", rights: [] }] } })),
    "GET /users": { body: { users: [{ id: "a1", name: "Aaron Agent", email: "aaron@x.test", role: "agent" }] } },
    ...extra,
  };
}

const show = () => renderPage(<ProfilesPage user={admin} />, { queryClient: client, strict: false });
const messages = () => toast.snapshot().map((entry) => entry.message);

describe("profiles page", () => {
  it("edits a created profile from then on when its users step fails", async () => {
    const created = { ...desk(1, "Night shift"), id: "p9", rights: [] };
    const server = serve(
      script([[]], {
        "POST /profiles": { status: 201, body: created },
        "PUT /profiles/p9/users": [{ status: 500, body: { code: "internal" } }, { body: { user_ids: ["a1"] } }],
        "PUT /profiles/p9": { body: { ...created, version: 2 } },
      }),
      { timerTurn: true },
    );
    show();
    await userEvent.click(await screen.findByRole("button", { name: "New profile" }));
    await userEvent.type(screen.getByLabelText("Name"), "Night shift");
    await userEvent.click(screen.getByRole("tab", { name: "Users" }));
    await userEvent.click(await screen.findByRole("checkbox", { name: /Aaron Agent/ }));
    await userEvent.click(screen.getByRole("button", { name: "Save" }));
    await waitFor(() => expect(messages()).toContain("Could not save the profile"));
    expect(screen.getByRole("checkbox", { name: /Aaron Agent/ })).toBeChecked();

    await userEvent.click(screen.getByRole("button", { name: "Save" }));
    await waitFor(() => expect(messages()).toContain("Profile saved"));
    expect(server.count("POST /profiles")).toBe(1);
    const replaced = server.sent("PUT /profiles/p9");
    expect(replaced).toHaveLength(1);
    expect(replaced[0]!.headers.get("if-match")).toBe('"1"');
    expect(server.sent("PUT /profiles/p9/users").map((r) => r.body)).toEqual([{ user_ids: ["a1"] }, { user_ids: ["a1"] }]);
    const keys = [...server.sent("POST /profiles"), ...server.sent("PUT /profiles/p9/users"), ...replaced].map((r) =>
      r.headers.get("idempotency-key"),
    );
    expect(new Set(keys).size).toBe(4);
  });

  it("reopens a stale editor with the latest version, also after a bare 412", async () => {
    const server = serve(
      script([[desk(1)], [desk(4, "Desk renamed")]], { "PUT /profiles/p1": { status: 412, body: null } }),
      { timerTurn: true },
    );
    show();
    await userEvent.click(await screen.findByRole("button", { name: "Edit “Desk”" }));
    const name = screen.getByLabelText("Name");
    await userEvent.clear(name);
    await userEvent.type(name, "Mine");
    await userEvent.click(screen.getByRole("button", { name: "Save" }));
    await waitFor(() =>
      expect(messages()).toContain("The profile was just changed: the latest version is shown. Make your change again."),
    );
    await waitFor(() => expect(screen.getByLabelText("Name")).toHaveValue("Desk renamed"));
    expect(server.sent("PUT /profiles/p1")[0]!.headers.get("if-match")).toBe('"1"');
    await userEvent.click(screen.getByRole("button", { name: "Save" }));
    await waitFor(() => expect(server.count("PUT /profiles/p1")).toBe(2));
    expect(server.sent("PUT /profiles/p1")[1]!.headers.get("if-match")).toBe('"4"');
  });

  it("shows built-in profiles read-only and saves their duplicate as a new profile", async () => {
    const server = serve(script([[]], { "POST /profiles": { status: 201, body: { ...desk(1, "Agent (copy)"), id: "p2" } } }), {
      timerTurn: true,
    });
    show();
    await userEvent.click(await screen.findByRole("button", { name: "View “Agent”" }));
    expect(screen.getByLabelText("Name")).toHaveAttribute("readonly");
    expect(screen.queryByRole("button", { name: "Save" })).toBeNull();
    for (const box of within(screen.getByRole("table")).getAllByRole("checkbox")) expect(box).toBeDisabled();
    await userEvent.click(screen.getByRole("button", { name: "Close" }));
    await userEvent.click(screen.getByRole("button", { name: "Duplicate “Agent”" }));
    expect(screen.getByLabelText("Name")).toHaveValue("Agent (copy)");
    await userEvent.click(screen.getByRole("button", { name: "Save" }));
    await waitFor(() => expect(server.count("POST /profiles")).toBe(1));
    expect(server.sent("POST /profiles")[0]!.body).toStrictEqual({
      name: "Agent (copy)",
      rights: [],
      formats: { new: "html", reply: "auto", forward: "auto" },
      download_extensions: ["*"],
      upload_extensions: ["*"],
    });
    expect(server.count("PUT /profiles/p2/users")).toBe(0);
  });

  it("deletes only after the confirmation, keeps it open on a refusal and reopens it on a conflict", async () => {
    const server = serve(
      script([[desk(1)], [desk(1)], [desk(2)]], {
        "DELETE /profiles/p1": [
          { status: 409, body: { code: "profile_in_use" } },
          { status: 412, body: { code: "version_conflict" } },
          { status: 204 },
        ],
      }),
      { timerTurn: true },
    );
    show();
    await userEvent.click(await screen.findByRole("button", { name: "Delete “Desk”" }));
    const confirmation = screen.getByRole("alertdialog", { name: "Delete profile" });
    expect(confirmation).toHaveTextContent("Delete profile “Desk”?");
    expect(server.count("DELETE /profiles/p1")).toBe(0);
    await userEvent.click(within(confirmation).getByRole("button", { name: "Delete" }));
    await waitFor(() => expect(messages()).toContain("The profile is assigned to users: remove them on the Users tab first."));
    await userEvent.click(within(screen.getByRole("alertdialog")).getByRole("button", { name: "Delete" }));
    await waitFor(() =>
      expect(messages()).toContain("The profile was just changed: the latest version is shown. Make your change again."),
    );
    await userEvent.click(within(await screen.findByRole("alertdialog")).getByRole("button", { name: "Delete" }));
    await waitFor(() => expect(messages()).toContain("Profile deleted"));
    expect(server.sent("DELETE /profiles/p1").map((r) => r.headers.get("if-match"))).toEqual(['"1"', '"1"', '"2"']);
    expect(screen.queryByRole("alertdialog")).toBeNull();
  });
});
