import { fireEvent, screen, waitFor } from "@testing-library/react";
import { initTexts } from "@/i18n";
import type { SavedView } from "../data/views";
import { viewTree } from "../data/views";
import { fakeApi, renderAt } from "../test-utils";
import { viewIconName, viewListParams, ViewTree } from "./view-tree";

beforeAll(async () => {
  await initTexts("en");
});

function view(overrides: Partial<SavedView>): SavedView {
  return {
    id: "v",
    parent_id: null,
    position: 0,
    name: null,
    builtin: null,
    icon: null,
    conditions: { view: "all", stage: "active" },
    group_ids: [],
    group_policy: "keep",
    counted: false,
    highlight_unread: false,
    ...overrides,
  };
}

describe("view tree", () => {
  it.each([
    [{ icon: "truck" }, "truck"],
    [{ icon: "nonsense", builtin: "trash" as const }, "trash"],
    [{ icon: "toString" }, "filter"],
    [{ builtin: "sent" as const }, "send"],
    [{}, "filter"],
  ])("the icon of %j is %s", (overrides, name) => {
    expect(viewIconName(view(overrides))).toBe(name);
  });

  it("asks a view's own list with its groups and flags, and unread for the mark", () => {
    const returns = view({ conditions: { view: "mine", stage: "active", tag: "return", mailbox: null }, group_ids: ["g1", "g2"] });
    expect(viewListParams(returns, false)).toEqual({ view: "mine", stage: "active", tag: "return", groups: "g1,g2" });
    expect(viewListParams(returns, true)).toEqual({ view: "mine", stage: "active", tag: "return", groups: "g1,g2", unread: true });
    expect(viewListParams(view({ conditions: { view: "all", newsletters: true } }), false)).toEqual({ view: "all", stage: "active", newsletters: true });
    expect(viewListParams(view({ conditions: { view: "all", trash: true } }), false)).toEqual({ view: "all", trash: true });
  });

  it("shows counts and the unread mark, folds children and opens a view on a press", async () => {
    const api = fakeApi({
      "GET /tickets/counts": (request) => ({
        body: { total: request.query.get("unread") === "true" ? 2 : request.query.get("view") === "mine" ? 1234 : 0, unsorted: 0, groups: [] },
      }),
    });
    const views = [
      view({ id: "mine", builtin: "mine", counted: true, highlight_unread: true, conditions: { view: "mine", stage: "active" } }),
      view({ id: "parent", name: "Returns", position: 1, counted: true }),
      view({ id: "child", name: "Damaged", parent_id: "parent" }),
    ];
    const onSelect = vi.fn();
    renderAt(<ViewTree tree={viewTree(views)} selected="parent" onSelect={onSelect} />);
    const nav = await screen.findByRole("navigation", { name: "Ticket lists" });
    expect(await screen.findByTitle("Tickets in the list: 1,234")).toHaveTextContent("1,234");
    expect(await screen.findByRole("img", { name: "Has unread tickets" })).toBeInTheDocument();
    // A count of 0 is not shown.
    await waitFor(() => expect(new Set(api.sent("GET /tickets/counts").map((r) => r.query.toString())).size).toBe(3));
    expect(nav.querySelectorAll("[data-view-count]")).toHaveLength(1);
    expect(screen.getByRole("button", { name: "Returns" })).toHaveAttribute("aria-current", "page");
    fireEvent.click(screen.getByRole("button", { name: "Collapse «Returns»" }));
    expect(screen.queryByRole("button", { name: "Damaged" })).not.toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "Expand «Returns»" }));
    fireEvent.click(screen.getByRole("button", { name: "Damaged" }));
    expect(onSelect).toHaveBeenCalledWith(views[2]);
    expect(screen.getByRole("button", { name: "Mine" })).not.toHaveAttribute("aria-current");
  });
});
