import { fireEvent, screen, waitFor } from "@testing-library/react";
import { useState } from "react";
import { toast } from "@/app-shell/toast";
import { initTexts } from "@/i18n";
import { getTicketGroups } from "@/public";
import type { Route } from "@/test/server";
import { fakeApi, newQueryClient, renderAt } from "../test-utils";
import { GroupTree } from "./group-tree";

const g = (n: number) => `00000000-0000-4000-8000-${String(n).padStart(12, "0")}`;
const groups = [
  { id: g(1), parent_id: null, position: 0, name: "Sales", color: "blue" },
  { id: g(2), parent_id: null, position: 1, name: "Support", color: "no-such-colour" },
  { id: g(3), parent_id: g(2), position: 0, name: "Returns", color: null },
  { id: g(4), parent_id: g(3), position: 0, name: "Damaged", color: null },
];

beforeAll(async () => {
  await initTexts("en");
});

function Tree({ seen }: { seen: (selection: string | undefined) => void }) {
  const [selection, setSelection] = useState<string | undefined>(undefined);
  return (
    <GroupTree
      selection={selection}
      role="admin"
      counts={{ total: 9, unsorted: 4, byGroup: new Map([[g(1), 5]]) }}
      onSelect={(next) => {
        seen(next);
        setSelection(next);
      }}
    />
  );
}

async function show(patch: Route = { body: {} }) {
  const api = fakeApi({ "GET /ticket-groups": { body: { groups } }, [`PATCH /ticket-groups/${g(1)}`]: patch });
  const client = newQueryClient();
  const seen = vi.fn();
  renderAt(<Tree seen={seen} />, { queryClient: client });
  await screen.findByRole("button", { name: "Sales" });
  return { api, client, seen };
}

const colorOf = (name: string) => screen.getByRole("button", { name }).closest("[data-group-row]")!.getAttribute("data-group-color");

describe("groups tree", () => {
  it("chooses one group by a press, adds and removes with Ctrl or Cmd, and shows the list's counts", async () => {
    const { seen } = await show();
    fireEvent.click(screen.getByRole("button", { name: "Sales" }));
    expect(seen).toHaveBeenLastCalledWith(g(1));
    fireEvent.click(screen.getByRole("button", { name: "Support" }), { ctrlKey: true });
    expect(seen).toHaveBeenLastCalledWith(`${g(1)},${g(2)}`);
    expect(screen.getByRole("button", { name: "Sales" })).toHaveAttribute("aria-current", "true");
    fireEvent.click(screen.getByRole("button", { name: "Sales" }), { metaKey: true });
    expect(seen).toHaveBeenLastCalledWith(g(2));
    fireEvent.click(screen.getByRole("button", { name: "No group" }));
    expect(seen).toHaveBeenLastCalledWith("none");
    fireEvent.click(screen.getByRole("button", { name: "Clear selection" }));
    expect(seen).toHaveBeenLastCalledWith(undefined);
    expect(screen.getByTitle("In the list: 5")).toHaveTextContent("5");
    expect(screen.getByTitle("In the list: 4")).toHaveTextContent("4");
  });

  it("opens top-level groups and keeps deeper ones folded; an unknown colour is automatic", async () => {
    await show();
    expect(screen.getByRole("button", { name: "Returns" })).toBeInTheDocument();
    expect(screen.queryByRole("button", { name: "Damaged" })).not.toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "Expand «Returns»" }));
    expect(screen.getByRole("button", { name: "Damaged" })).toBeInTheDocument();
    expect(colorOf("Sales")).toBe("blue");
    expect(colorOf("Support")).toBe("automatic");
    expect(screen.getByRole("button", { name: "Support" }).querySelector("svg")!.getAttribute("class")).not.toMatch(/group-color/);
  });

  it("shows a colour at once and puts the previous one back when the change fails, unless another is shown by then", async () => {
    const shown = vi.spyOn(toast, "error");
    let release!: () => void;
    const held = new Promise<void>((resolve) => (release = resolve));
    const { api, client } = await show(async () => {
      await held;
      return { status: 500, body: { code: "internal" } };
    });
    fireEvent.click(screen.getByRole("button", { name: "Actions for group «Sales»" }));
    fireEvent.click(await screen.findByRole("menuitem", { name: "Change color" }));
    fireEvent.click(await screen.findByRole("menuitemradio", { name: "Red" }));
    await waitFor(() => expect(colorOf("Sales")).toBe("red"));
    const [patch] = api.sent(`PATCH /ticket-groups/${g(1)}`);
    expect(patch!.body).toEqual({ color: "red" });
    expect(patch!.headers.get("idempotency-key")).toMatch(/^[0-9a-f-]{36}$/);
    release();
    await waitFor(() => expect(colorOf("Sales")).toBe("blue"));
    expect(shown).toHaveBeenCalledWith("Couldn’t save. Check your connection and try again.");

    // A failure that finds a later colour in place leaves it.
    let again!: () => void;
    const second = new Promise<void>((resolve) => (again = resolve));
    api.set(`PATCH /ticket-groups/${g(1)}`, async () => {
      await second;
      return { status: 500, body: { code: "internal" } };
    });
    // The groups are not read again before the check below: what shows is the cache's own.
    api.set("GET /ticket-groups", () => new Promise(() => {}));
    fireEvent.click(screen.getByRole("button", { name: "Actions for group «Sales»" }));
    fireEvent.click(await screen.findByRole("menuitem", { name: "Change color" }));
    fireEvent.click(await screen.findByRole("menuitemradio", { name: "Green" }));
    await waitFor(() => expect(colorOf("Sales")).toBe("green"));
    client.setQueryData(getTicketGroups.queryKey(), { groups: groups.map((group) => (group.id === g(1) ? { ...group, color: "teal" } : group)) });
    again();
    await waitFor(() => expect(shown).toHaveBeenCalledTimes(2));
    expect(colorOf("Sales")).toBe("teal");
  });
});
