import { QueryClient } from "@tanstack/react-query";
import i18next, { type TFunction } from "i18next";
import { initTexts } from "@/i18n";
import { onTicketDeleted } from "@/app-shell/ticket-deleted";
import type { NotificationItem } from "../notifications/texts";
import { backgroundNotifier, deliveredKey, type NotificationsPage } from "./notifier";
import { removeDeletedTicket } from "./use-change-feed";

let t: TFunction;
beforeAll(async () => {
  await initTexts("en");
  t = i18next.t.bind(i18next);
});

const item = (id: string, count: number, extra: Partial<NotificationItem> = {}): NotificationItem => ({
  id,
  type: "mention",
  count,
  read: false,
  updated_at: "2024-03-10T12:00:00Z",
  ...extra,
});

function setUp(pages: NotificationsPage[][], focused = false) {
  const client = new QueryClient();
  const shown: string[] = [];
  const asked: Array<string | undefined> = [];
  let round = 0;
  const deliver = backgroundNotifier({
    client,
    userId: "u1",
    fetchPage: async (cursor) => {
      asked.push(cursor);
      const list = pages[Math.min(round, pages.length - 1)]!;
      const page = cursor === undefined ? list[0]! : list[Number(cursor)]!;
      return page;
    },
    notify: async (title, body) => {
      shown.push(`${title}: ${body}`);
    },
    focused: () => focused,
    t,
  });
  const next = async (ids: string[]) => {
    await deliver(ids);
    round += 1;
  };
  return { client, shown, asked, next };
}

describe("background notifier", () => {
  it("notifies a new notification, again when its count grows, once for the same count", async () => {
    const h = setUp([
      [{ items: [item("n1", 2, { ticket_number: 1042 })], next_cursor: null }],
      [{ items: [item("n1", 2, { ticket_number: 1042 })], next_cursor: null }],
      [{ items: [item("n1", 3, { ticket_number: 1042 })], next_cursor: null }],
    ]);
    await h.next(["n1"]);
    await h.next(["n1"]);
    await h.next(["n1"]);
    expect(h.shown).toEqual(["Notifications: 2 mentions · №1042", "Notifications: 3 mentions · №1042"]);
  });

  it("pages until every changed id is found, skipping read ones", async () => {
    const h = setUp([
      [
        { items: [item("a", 1), item("n2", 1, { read: true })], next_cursor: "1" },
        { items: [item("n1", 1, { type: "sla_breached" })], next_cursor: "2" },
        { items: [item("z", 1)], next_cursor: null },
      ],
    ]);
    await h.next(["n1", "n2"]);
    expect(h.asked).toEqual([undefined, "1"]);
    expect(h.shown).toEqual(["Notifications: 1 SLA breach"]);
  });

  it("stays silent while the window has the focus but remembers the count", async () => {
    const h = setUp([[{ items: [item("n1", 1)], next_cursor: null }]], true);
    await h.next(["n1"]);
    expect(h.shown).toEqual([]);
    expect(h.client.getQueryData(deliveredKey("u1"))).toEqual({ n1: 1 });
  });

  it("keeps its memory in the query cache where it is never collected", async () => {
    const h = setUp([[{ items: [item("n1", 1)], next_cursor: null }]]);
    await h.next(["n1"]);
    const query = h.client.getQueryCache().find({ queryKey: deliveredKey("u1") });
    expect(query?.gcTime).toBe(Infinity);
  });

  it("ignores a failing delivery and goes on with the next", async () => {
    const client = new QueryClient();
    const shown: string[] = [];
    let fail = true;
    const deliver = backgroundNotifier({
      client,
      userId: "u1",
      fetchPage: async () => {
        if (fail) throw new TypeError("offline");
        return { items: [item("n1", 1)], next_cursor: null };
      },
      notify: async (_, body) => void shown.push(body),
      focused: () => false,
      t,
    });
    await deliver(["n1"]);
    fail = false;
    await deliver(["n1"]);
    expect(shown).toEqual(["1 mention"]);
  });
});

describe("a deleted ticket", () => {
  it("leaves every cached list before its deletion is announced", () => {
    const client = new QueryClient();
    const pagesKey = ["/tickets", { view: "all" }, "pages"];
    client.setQueryData(pagesKey, { pages: [{ items: [{ id: "t1" }, { id: "t2" }], next_cursor: null }], pageParams: [""] });
    client.setQueryData(["/tickets", { view: "mine" }], { items: [{ id: "t2" }, { id: "t3" }] });
    client.setQueryData(["/tickets/counts", {}], { total: 2 });
    const seen: Array<[string, unknown]> = [];
    const off = onTicketDeleted((id) => seen.push([id, client.getQueryData(pagesKey)]));
    removeDeletedTicket(client, "t2");
    off();
    expect(seen).toEqual([["t2", { pages: [{ items: [{ id: "t1" }], next_cursor: null }], pageParams: [""] }]]);
    expect(client.getQueryData(["/tickets", { view: "mine" }])).toEqual({ items: [{ id: "t3" }] });
    expect(client.getQueryData(["/tickets/counts", {}])).toEqual({ total: 2 });
  });
});
