import type { QueryKey } from "@tanstack/react-query";
import { ApiError } from "@/public";
import { ChangeFeed, keysOfChanges, type Change, type ChangeFeedEffects, type ChangesAnswer } from "./change-feed";

type Reply = ChangesAnswer | Error;

interface Harness {
  effects: ChangeFeedEffects;
  calls: Array<string | undefined>;
  invalidated: QueryKey[][];
  deleted: string[];
  notified: string[][];
  resyncs: number;
  ended: number;
  stale: number;
  channel?: FakeChannel;
}

class FakeChannel {
  opened: number[] = [];
  closed = 0;
  onMessage?: () => void;
  onClose?: (code: number) => void;
  open = (onMessage: () => void, onClose: (code: number) => void) => {
    this.opened.push(Date.now());
    this.onMessage = onMessage;
    this.onClose = onClose;
    return () => {
      this.closed += 1;
    };
  };
}

const answer = (state: string, changes: Change[] = [], hasMore = false): ChangesAnswer => ({ changes, state, has_more: hasMore });

function harness(replies: Reply[], withChannel = false): Harness {
  const h: Harness = {
    calls: [],
    invalidated: [],
    deleted: [],
    notified: [],
    resyncs: 0,
    ended: 0,
    stale: 0,
    effects: undefined as unknown as ChangeFeedEffects,
  };
  let index = 0;
  const channel = withChannel ? new FakeChannel() : undefined;
  h.channel = channel;
  h.effects = {
    fetchChanges: async (cursor) => {
      h.calls.push(cursor);
      const reply = replies[Math.min(index++, replies.length - 1)]!;
      if (reply instanceof Error) throw reply;
      return reply;
    },
    invalidate: (keys) => h.invalidated.push(keys),
    ticketDeleted: (id) => h.deleted.push(id),
    notificationsChanged: (ids) => h.notified.push(ids),
    resyncAll: () => {
      h.resyncs += 1;
    },
    sessionEnded: () => {
      h.ended += 1;
    },
    sessionStale: () => {
      h.stale += 1;
    },
    channel: channel ?? null,
  };
  return h;
}

/** Lets the feed's promises settle without moving the clock. */
const settle = () => vi.advanceTimersByTimeAsync(0);

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

const ticket = (id: string, op = "update"): Change => ({ object_type: "ticket", object_id: id, op });
const note = (id: string): Change => ({ object_type: "notification", object_id: id, op: "create" });

describe("change feed", () => {
  it("polls every 15 s with the last cursor and keeps exactly one timer", async () => {
    const h = harness([answer("c1"), answer("c2"), answer("c3")]);
    const stop = ChangeFeed(h.effects);
    await settle();
    expect(h.calls).toEqual([undefined]);
    expect(vi.getTimerCount()).toBe(1);
    await vi.advanceTimersByTimeAsync(14_999);
    expect(h.calls).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(h.calls).toEqual([undefined, "c1"]);
    expect(vi.getTimerCount()).toBe(1);
    stop();
    expect(vi.getTimerCount()).toBe(0);
  });

  it("follows has_more at once, before any timer", async () => {
    const h = harness([answer("c1", [], true), answer("c2", [], true), answer("c3")]);
    ChangeFeed(h.effects)();
    await settle();
    // Stopped after the first answer: nothing more.
    expect(h.calls).toEqual([undefined]);

    const again = harness([answer("c1", [], true), answer("c2", [], true), answer("c3")]);
    const stop = ChangeFeed(again.effects);
    await settle();
    expect(again.calls).toEqual([undefined, "c1", "c2"]);
    stop();
  });

  it("invalidates each key once and reports deleted tickets", async () => {
    const changes: Change[] = [ticket("t1"), ticket("t1"), ticket("t2", "delete"), { object_type: "mystery", object_id: "m", op: "update" }];
    const h = harness([answer("c1", changes)]);
    const stop = ChangeFeed(h.effects);
    await settle();
    expect(h.invalidated).toEqual([
      [["/tickets"], ["/tickets/t1"], ["/tickets/t1/events"], ["/tickets/t2"], ["/tickets/t2/events"]],
    ]);
    expect(h.deleted).toEqual(["t2"]);
    stop();
  });

  it("advances the cursor past changes of an unknown type without invalidating anything", async () => {
    const h = harness([answer("c1", [{ object_type: "mystery", object_id: "m", op: "update" }]), answer("c2")]);
    const stop = ChangeFeed(h.effects);
    await vi.advanceTimersByTimeAsync(15_000);
    expect(h.invalidated).toEqual([]);
    expect(h.calls).toEqual([undefined, "c1"]);
    stop();
  });

  it("raises no notifications for the first answer, then for changed ones (not deletions)", async () => {
    const h = harness([
      answer("c1", [note("n1")]),
      answer("c2", [note("n2"), { object_type: "notification", object_id: "n3", op: "delete" }]),
    ]);
    const stop = ChangeFeed(h.effects);
    await settle();
    expect(h.notified).toEqual([]);
    await vi.advanceTimersByTimeAsync(15_000);
    expect(h.notified).toEqual([["n2"]]);
    stop();
  });

  it("on 410 drops the cursor, resynchronises every query and starts again without a cursor", async () => {
    const h = harness([answer("c1"), new ApiError(410, "gone", "gone"), answer("c9")]);
    const stop = ChangeFeed(h.effects);
    await vi.advanceTimersByTimeAsync(15_000);
    expect(h.calls).toEqual([undefined, "c1", undefined]);
    expect(h.resyncs).toBe(1);
    expect(h.notified).toEqual([]);
    stop();
  });

  it("retries other failures after 5 s, and a 401 marks the session stale", async () => {
    const h = harness([new TypeError("offline"), new ApiError(401, "unauthorized", "no"), answer("c1")]);
    const stop = ChangeFeed(h.effects);
    await settle();
    expect(h.calls).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(5_000);
    expect(h.calls).toHaveLength(2);
    expect(h.stale).toBe(1);
    await vi.advanceTimersByTimeAsync(5_000);
    expect(h.calls).toEqual([undefined, undefined, undefined]);
    expect(vi.getTimerCount()).toBe(1);
    stop();
  });

  it("folds runs asked for meanwhile into the running one", async () => {
    let release!: (value: ChangesAnswer) => void;
    const h = harness([answer("c1")], true);
    const calls: Array<string | undefined> = [];
    h.effects.fetchChanges = (cursor) => {
      calls.push(cursor);
      if (calls.length === 1) return new Promise((resolve) => (release = resolve));
      return Promise.resolve(answer(`c${calls.length}`));
    };
    const stop = ChangeFeed(h.effects);
    await settle();
    h.channel!.onMessage!();
    h.channel!.onMessage!();
    h.channel!.onMessage!();
    expect(calls).toHaveLength(1);
    release(answer("c1"));
    await settle();
    // One more drain for all three messages.
    expect(calls).toEqual([undefined, "c1"]);
    stop();
  });

  it("polls no longer while the channel is connected", async () => {
    const h = harness([answer("c1"), answer("c2")], true);
    const stop = ChangeFeed(h.effects);
    await settle();
    h.channel!.onMessage!();
    await settle();
    expect(h.calls).toEqual([undefined, "c1"]);
    expect(vi.getTimerCount()).toBe(0);
    stop();
    expect(h.channel!.closed).toBe(1);
  });

  it("reopens a lost channel after 2, 4 and 8 s and starts again at 2 s once a message arrives", async () => {
    const h = harness([answer("c1")], true);
    const stop = ChangeFeed(h.effects);
    await settle();
    const channel = h.channel!;
    const delays: number[] = [];
    for (let i = 0; i < 3; i += 1) {
      const closedAt = Date.now();
      channel.onClose!(1006);
      await vi.advanceTimersToNextTimerAsync();
      while (channel.opened.length < i + 2) await vi.advanceTimersToNextTimerAsync();
      delays.push(channel.opened.at(-1)! - closedAt);
    }
    expect(delays).toEqual([2_000, 4_000, 8_000]);
    channel.onMessage!();
    await settle();
    const closedAt = Date.now();
    channel.onClose!(1006);
    while (channel.opened.length < 5) await vi.advanceTimersToNextTimerAsync();
    expect(channel.opened.at(-1)! - closedAt).toBe(2_000);
    stop();
  });

  it("stops for good on close code 4001 and hands over to the session gate", async () => {
    const h = harness([answer("c1")], true);
    ChangeFeed(h.effects);
    await settle();
    h.channel!.onClose!(4001);
    expect(h.ended).toBe(1);
    expect(vi.getTimerCount()).toBe(0);
    await vi.advanceTimersByTimeAsync(120_000);
    expect(h.calls).toEqual([undefined]);
    expect(h.channel!.opened).toHaveLength(1);
  });
});

describe("keys of changes", () => {
  it.each([
    [{ object_type: "notification", object_id: "n", op: "create" }, [["/notifications"], ["/notifications/unread-count"]]],
    [{ object_type: "ticket_note", object_id: "x", ticket_id: "t", op: "create" }, [["/tickets/t/notes"], ["/tickets/t"]]],
    [{ object_type: "workspace_item", object_id: "w", op: "update" }, [["/workspace-items"], ["/workspace-items/w"]]],
    [{ object_type: "ticket_group", object_id: "g", op: "update" }, [["/ticket-groups"]]],
    [{ object_type: "draft", object_id: "d", ticket_id: "t", op: "update" }, [["/tickets/t/drafts"]]],
    [{ object_type: "ticket", object_id: "a/b", op: "update" }, [["/tickets"], ["/tickets/a%2Fb"], ["/tickets/a%2Fb/events"]]],
  ] as const)("%j", (change, keys) => {
    expect(keysOfChanges([change as Change])).toEqual(keys);
  });
});
