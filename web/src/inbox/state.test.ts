import { validateInboxSearch, withGroupsSelection, withSearchFilters, type InboxState } from "./state";

const ticket = "0b6f3c1e-2a4d-4f8e-9c1b-7d5e6f708192";
const group = "9f8e7d6c-5b4a-4392-8170-6f5e4d3c2b1a";
const other = "11111111-2222-4333-8444-555555555555";
const bigSelection = Array.from({ length: 250 }, (_, index) => `g${index}`).join(",");

describe("validateInboxSearch", () => {
  it.each([
    ["an unknown view becomes all", { view: "inbox" }, { view: "all" }],
    ["a missing view becomes all", {}, { view: "all" }],
    ["a known view and status stay", { view: "mine", status: "pending" }, { view: "mine", status: "pending" }],
    ["an unknown status is dropped", { view: "mine", status: "waiting" }, { view: "mine" }],
    ["trash wins over done and drops order due", { trash: 1, done: 1, order: "due" }, { view: "all", trash: true }],
    ["the trash keeps order relevance", { trash: "1", order: "relevance" }, { view: "all", order: "relevance", trash: true }],
    ["newsletters win over sent", { newsletters: 1, sent: 1 }, { view: "all", newsletters: true }],
    ["done stays without newsletters or sent", { done: '"1"' }, { view: "all", done: true }],
    ["done is dropped with sent", { sent: true, done: true }, { view: "all", sent: true }],
    ["flags other than true, 1, \"1\" are off", { trash: "yes", done: 0, sent: "true" }, { view: "all" }],
    ["has_attachments must be a real boolean", { has_attachments: "yes", overdue: false }, { view: "all", overdue: false }],
    ["blank texts are dropped, numbers become texts", { q: "   ", tag: 42, mailbox: Infinity }, { view: "all", tag: "42" }],
    ["direction in and out only", { direction: "sideways" }, { view: "all" }],
    ["an unknown order is dropped", { order: "random" }, { view: "all" }],
    ["a ticket id of the server's form stays", { ticket }, { view: "all", ticket }],
    ["a ticket id of another form stays, to be sent as one encoded segment", { ticket: "../auth/session" }, { view: "all", ticket: "../auth/session" }],
    ["a ticket that is a dot segment or blank is dropped", { ticket: ".." }, { view: "all" }],
    ["a blank ticket is dropped", { ticket: "  " }, { view: "all" }],
    ["a numeric ticket is dropped", { ticket: 12 }, { view: "all" }],
    ["group none and group ids stay", { group: "none", groups: `${group},${other}` }, { view: "all", group: "none", groups: `${group},${other}` }],
    ["groups of any form stay, trimmed and without empty entries", { groups: ` ${group}, x,,42 ` }, { view: "all", groups: `${group},x,42` }],
    ["more than 200 groups stay", { groups: bigSelection }, { view: "all", groups: bigSelection }],
    ["groups with a dot segment are dropped", { groups: `${group},..` }, { view: "all" }],
    ["groups of commas alone are dropped", { groups: " , ," }, { view: "all" }],
    ["filter and saved of any form stay, trimmed", { filter: " mine ", saved: 17 }, { view: "all", filter: "mine", saved: "17" }],
    ["filter, saved and group dot segments are dropped", { filter: ".", saved: " .. ", group: ".." }, { view: "all" }],
  ])("%s", (_, search, expected) => {
    expect(validateInboxSearch(search as Record<string, unknown>)).toEqual(expected);
  });

  it("lists the members in a fixed order", () => {
    const state = validateInboxSearch({
      done: 1,
      ticket,
      overdue: true,
      has_attachments: true,
      direction: "in",
      order: "sender",
      until: "2024-02-01",
      q: "refund",
      group: "none",
      status: "open",
      view: "unassigned",
    });
    const present = Object.entries(state).filter(([, value]) => value !== undefined).map(([key]) => key);
    expect(present).toEqual([
      "view", "status", "group", "q", "until", "order", "direction", "has_attachments", "overdue", "ticket", "done",
    ]);
  });

  it("returns every member, undefined where the value was dropped", () => {
    const state = validateInboxSearch({ status: "bogus", has_attachments: "yes", ticket: 12, saved: "  " });
    expect(Object.keys(state)).toEqual([
      "view", "status", "group", "groups", "filter", "saved", "q", "subject", "contact", "assignee", "tag", "mailbox",
      "from", "until", "order", "direction", "has_attachments", "overdue", "ticket", "trash", "newsletters", "sent", "done",
    ]);
    expect(Object.values(state).filter((value) => value !== undefined)).toEqual(["all"]);
  });
});

describe("state changes", () => {
  const state: InboxState = {
    view: "mine",
    status: "open",
    groups: group,
    filter: other,
    q: "refund",
    tag: "vip",
    ticket,
    newsletters: true,
  };

  it("a new search keeps the list and groups, replaces the filters and closes the ticket", () => {
    expect(withSearchFilters(state, { subject: "invoice", order: "sender" })).toEqual({
      view: "mine",
      status: "open",
      groups: group,
      filter: other,
      subject: "invoice",
      order: "sender",
    });
  });

  it.each([
    ["none", { group: "none" }],
    [`${group},${other}`, { groups: `${group},${other}` }],
    [undefined, {}],
  ])("a groups selection %s keeps the list and its flag, drops search and ticket", (selection, groups) => {
    expect(withGroupsSelection(state, selection)).toEqual({ view: "mine", status: "open", filter: other, newsletters: true, ...groups });
  });
});
