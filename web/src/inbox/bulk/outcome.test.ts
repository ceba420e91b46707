import { QueryClient, type InfiniteData } from "@tanstack/react-query";
import { i18n, initTexts } from "@/i18n";
import { ApiError } from "@/public";
import type { TicketPage } from "../list/queries";
import { dropFromLists, setUnreadInLists } from "./cache";
import { bulkError, bulkReport, ticketActionError, undoRequestOf, type BulkResult } from "./outcome";

beforeAll(async () => {
  await initTexts("en");
});

const t = i18n.getFixedT("en");

describe("bulk report", () => {
  it.each([
    [
      "the partly done trash with two reasons in order of appearance",
      "trash",
      { total: 5, done: 3, results: [{ id: "1", outcome: "done" }, { id: "2", outcome: "version_conflict" }, { id: "3", outcome: "done" }, { id: "4", outcome: "forbidden" }, { id: "5", outcome: "done" }] },
      { kind: "warning", message: "Deleted 3 of 5: 1 changed since selection, 1 without permission" },
    ],
    ["nothing to act on", "status", { total: 0, done: 0, results: [] }, { kind: "error", message: "No tickets to act on" }],
    [
      "nothing done",
      "assign",
      { total: 2, done: 0, results: [{ id: "1", outcome: "in_trash" }, { id: "2", outcome: "in_trash" }] },
      { kind: "error", message: "Assigned 0 of 2: 2 in trash" },
    ],
    ["everything done", "restore", { total: 2, done: 2, results: [{ id: "1", outcome: "done" }, { id: "2", outcome: "done" }] }, { kind: "success", message: "Restored 2 tickets" }],
    ["one marked read", "read", { total: 1, done: 1, results: [{ id: "1", outcome: "done" }] }, { kind: "success", message: "Marked as read: 1" }],
  ] as const)("%s", (_, action, answer, expected) => {
    expect(bulkReport(action, { ...answer, results: [...answer.results] }, t)).toEqual(expected);
  });
});

describe("undo of a bulk answer", () => {
  const done = (id: string, extra: Partial<BulkResult> = {}): BulkResult => ({ id, outcome: "done", ...extra });
  it.each([
    ["trash restores the changed ids with their new versions", "trash", [done("1", { version: 4 }), { id: "2", outcome: "forbidden" }], { action: "restore", tickets: [{ id: "1", version: 4 }] }],
    ["restore trashes the changed ids", "restore", [done("1", { version: 2 })], { action: "trash", tickets: [{ id: "1", version: 2 }] }],
    ["purge has none", "purge", [done("1")], null],
    ["revert has none", "revert", [done("1", { version: 2, previous: { status: "open" } })], null],
    ["a status change reverts with version and previous", "status", [done("1", { version: 3, previous: { status: "open" } })], { action: "revert", tickets: [{ id: "1", version: 3, previous: { status: "open" } }] }],
    ["an assign lacking previous for one ticket has none", "assign", [done("1", { version: 3, previous: { assignee_id: null } }), done("2", { version: 3 })], null],
    ["nothing changed has none", "tag", [{ id: "1", outcome: "invalid" }], null],
  ] as const)("%s", (_, action, results, expected) => {
    expect(undoRequestOf(action, results as readonly BulkResult[])).toEqual(expected);
  });
});

describe("error texts", () => {
  const error = (status: number, code: string, retryAfter?: number) => new ApiError(status, code, "x", retryAfter);
  it.each([
    [error(409, "ticket_in_trash"), "This ticket is in the trash. Restore it to make changes.", "This ticket is in the trash. Restore it to make changes."],
    [error(409, "legal_hold"), "The ticket is under a legal hold: it can be purged only once the hold is released.", "The ticket is under a legal hold: it can be purged only once the hold is released."],
    [error(403, "forbidden"), "You don’t have permission to perform this action.", "You don’t have permission to perform this action."],
    [error(412, "version_conflict"), "The data changed. Refresh and try again.", "The data changed. Refresh and try again."],
    [error(503, "busy", 7), "The server is busy. We’ll retry in 7 sec.", "The server is busy. We’ll retry in 7 sec."],
    [error(503, "busy"), "Could not update this ticket. Please try again.", "Search is temporarily unavailable. Try again in a few seconds."],
    [error(422, "too_many_tickets"), "Could not update this ticket. Please try again.", "More than 1000 tickets — refine the filter"],
    [new TypeError("offline"), "Could not update this ticket. Please try again.", "Could not update this ticket. Please try again."],
  ])("%o", (failure, single, bulk) => {
    expect(ticketActionError(failure, t)).toBe(single);
    expect(bulkError(failure, t)).toBe(bulk);
  });
});

describe("cached list edits", () => {
  const item = (id: string, unread = false) => ({ id, unread }) as TicketPage["items"][number];
  function client() {
    const c = new QueryClient();
    c.setQueryData<InfiniteData<TicketPage>>(["/tickets", { view: "all" }, "pages"], {
      pages: [{ items: [item("1"), item("2")], next_cursor: "x" }, { items: [item("3")], next_cursor: null }],
      pageParams: ["", "x"],
    });
    c.setQueryData<TicketPage>(["/tickets", { view: "mine" }], { items: [item("1"), item("3")], next_cursor: null });
    c.setQueryData<InfiniteData<TicketPage>>(["/tickets", { view: "all", trash: true }, "pages"], { pages: [{ items: [item("1")], next_cursor: null }], pageParams: [""] });
    c.setQueryData(["/tickets/1"], { ticket: { id: "1" } });
    return c;
  }
  const idsOf = (data: unknown) =>
    data && typeof data === "object" && "pages" in data
      ? (data as InfiniteData<TicketPage>).pages.flatMap((page) => page.items.map((entry) => entry.id))
      : (data as TicketPage).items.map((entry) => entry.id);

  it("drops from every page of paged lists and from single answers of the kind, never from the other kind", () => {
    const c = client();
    dropFromLists(c, "1", "inbox");
    expect(idsOf(c.getQueryData(["/tickets", { view: "all" }, "pages"]))).toEqual(["2", "3"]);
    expect(idsOf(c.getQueryData(["/tickets", { view: "mine" }]))).toEqual(["3"]);
    expect(idsOf(c.getQueryData(["/tickets", { view: "all", trash: true }, "pages"]))).toEqual(["1"]);
    expect(c.getQueryData(["/tickets/1"])).toEqual({ ticket: { id: "1" } });
    dropFromLists(c, ["1", "3"], "trash");
    expect(idsOf(c.getQueryData(["/tickets", { view: "all", trash: true }, "pages"]))).toEqual([]);
    expect(idsOf(c.getQueryData(["/tickets", { view: "all" }, "pages"]))).toEqual(["2", "3"]);
  });

  it("flips unread in the paged lists at once", () => {
    const c = client();
    setUnreadInLists(c, "3", true);
    const pages = c.getQueryData<InfiniteData<TicketPage>>(["/tickets", { view: "all" }, "pages"])!;
    expect(pages.pages[1]!.items[0]!.unread).toBe(true);
    expect(pages.pages[0]!.items[0]!.unread).toBe(false);
  });
});
