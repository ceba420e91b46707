import { ApiError } from "@/public";
import { SAVE_PAUSE_MS, SaveChain, type SaveClient } from "./save-chain";
import type { DraftPayload, ServerDraft } from "./types";

/** A clock whose time moves only when the test says so. */
function fakeClock() {
  let now = 0;
  let next = 1;
  const timers = new Map<number, { at: number; run: () => void }>();
  return {
    set: (run: () => void, ms: number) => {
      const id = next++;
      timers.set(id, { at: now + ms, run });
      return id;
    },
    clear: (handle: unknown) => void timers.delete(handle as number),
    advance(ms: number) {
      now += ms;
      for (const [id, timer] of [...timers].sort((a, b) => a[1].at - b[1].at)) {
        if (timer.at <= now) {
          timers.delete(id);
          timer.run();
        }
      }
    },
  };
}

type Call = { op: "put"; text: string; version: string | null } | { op: "remove"; version: string } | { op: "refetch" };
type Answer = { version: string } | Error | "hold";

/** A server whose answers come from a list, one per write; "hold" keeps the call open until released. */
function fakeClient(answers: Answer[], mine?: ServerDraft) {
  const calls: Call[] = [];
  const held: Array<() => void> = [];
  let counter = 0;
  const answer = async (): Promise<{ version: string }> => {
    const next = answers.shift() ?? { version: `v${++counter}` };
    if (next === "hold") {
      await new Promise<void>((resolve) => held.push(resolve));
      return { version: `held${++counter}` };
    }
    if (next instanceof Error) throw next;
    return next;
  };
  const client: SaveClient = {
    put: async (payload, version) => {
      calls.push({ op: "put", text: payload.body_text, version });
      return answer();
    },
    remove: async (version) => {
      calls.push({ op: "remove", version });
      await answer();
    },
    refetchMine: async () => {
      calls.push({ op: "refetch" });
      return mine;
    },
  };
  return { client, calls, release: () => held.shift()?.() };
}

const payload = (text: string, files = 0): DraftPayload => ({
  body_text: text,
  template_id: null,
  visibility: "private",
  cc: [],
  bcc: [],
  attachments: Array.from({ length: files }, (_, i) => ({ upload_id: `u${i}` })),
});

const theirs: ServerDraft = { id: "d1", author_id: "me", version: "v9", body_text: "From the laptop" };
const conflict = new ApiError(412, "version_conflict", "changed");

/** Lets the chain's promises run. */
const settle = async (chain: SaveChain) => {
  for (let i = 0; i < 5; i += 1) await chain.settled();
};

type Step = ["type", string, number?] | ["wait", number] | ["flush"] | ["keepMine", string] | ["takeTheirs"] | ["settle"];

describe("draft save chain", () => {
  it.each<[string, Step[], Answer[], Call[], Partial<{ version: string | null; failed: boolean; conflict: boolean }>, ServerDraft?]>([
    ["nothing is saved before the pause ends", [["type", "Hi"], ["wait", SAVE_PAUSE_MS - 1], ["settle"]], [], [], { version: null }],
    ["the pause ends: exactly one PUT", [["type", "H"], ["type", "Hi"], ["wait", SAVE_PAUSE_MS], ["settle"], ["wait", SAVE_PAUSE_MS * 3], ["settle"]], [], [{ op: "put", text: "Hi", version: null }], { version: "v1" }],
    [
      "typing within the pause restarts the wait and only the newest payload is saved",
      [["type", "H"], ["wait", 2_000], ["type", "Hello"], ["wait", 2_000], ["settle"], ["wait", 1_000], ["settle"]],
      [],
      [{ op: "put", text: "Hello", version: null }],
      { version: "v1" },
    ],
    [
      "the next save names the version with If-Match",
      [["type", "Hi"], ["wait", SAVE_PAUSE_MS], ["settle"], ["type", "Hi there"], ["wait", SAVE_PAUSE_MS], ["settle"]],
      [{ version: "7" }],
      [{ op: "put", text: "Hi", version: null }, { op: "put", text: "Hi there", version: "7" }],
      { version: "v1" },
    ],
    [
      "blank text deletes the draft, and the next text creates it anew",
      [["type", "Hi"], ["wait", SAVE_PAUSE_MS], ["settle"], ["type", "  "], ["wait", SAVE_PAUSE_MS], ["settle"], ["type", "Again"], ["wait", SAVE_PAUSE_MS], ["settle"]],
      [{ version: "3" }, { version: "-" }, { version: "4" }],
      [{ op: "put", text: "Hi", version: null }, { op: "remove", version: "3" }, { op: "put", text: "Again", version: null }],
      { version: "4" },
    ],
    ["blank text without a known version sends nothing", [["type", ""], ["wait", SAVE_PAUSE_MS], ["settle"]], [], [], { version: null }],
    ["blank text with a file still saves", [["type", "", 1], ["wait", SAVE_PAUSE_MS], ["settle"]], [], [{ op: "put", text: "", version: null }], { version: "v1" }],
    [
      "412 with a draft of mine on the server raises the conflict and stops scheduling",
      [["type", "Mine"], ["wait", SAVE_PAUSE_MS], ["settle"], ["type", "Mine 2"], ["wait", SAVE_PAUSE_MS], ["settle"]],
      [conflict],
      [{ op: "put", text: "Mine", version: null }, { op: "refetch" }],
      { conflict: true, version: null },
      theirs,
    ],
    [
      "412 without a draft of mine forgets the version",
      [["type", "Hi"], ["wait", SAVE_PAUSE_MS], ["settle"], ["type", "Hi 2"], ["wait", SAVE_PAUSE_MS], ["settle"], ["type", "Hi 3"], ["wait", SAVE_PAUSE_MS], ["settle"]],
      [{ version: "5" }, conflict],
      [{ op: "put", text: "Hi", version: null }, { op: "put", text: "Hi 2", version: "5" }, { op: "refetch" }, { op: "put", text: "Hi 3", version: null }],
      { conflict: false, version: "v1" },
    ],
    [
      "keep this one overwrites the saved draft at once with its version",
      [["type", "Mine"], ["wait", SAVE_PAUSE_MS], ["settle"], ["keepMine", "Mine now"], ["settle"]],
      [conflict],
      [{ op: "put", text: "Mine", version: null }, { op: "refetch" }, { op: "put", text: "Mine now", version: "v9" }],
      { conflict: false, version: "v1" },
      theirs,
    ],
    [
      "open the saved one takes its version; the next save names it",
      [["type", "Mine"], ["wait", SAVE_PAUSE_MS], ["settle"], ["takeTheirs"], ["type", "Theirs edited"], ["wait", SAVE_PAUSE_MS], ["settle"]],
      [conflict],
      [{ op: "put", text: "Mine", version: null }, { op: "refetch" }, { op: "put", text: "Theirs edited", version: "v9" }],
      { conflict: false, version: "v1" },
      theirs,
    ],
    [
      "another failure marks the save failed until the next success",
      [["type", "Hi"], ["wait", SAVE_PAUSE_MS], ["settle"]],
      [new TypeError("Failed to fetch")],
      [{ op: "put", text: "Hi", version: null }],
      { failed: true, version: null },
    ],
    [
      "a success after a failure clears it",
      [["type", "Hi"], ["wait", SAVE_PAUSE_MS], ["settle"], ["type", "Hi!"], ["wait", SAVE_PAUSE_MS], ["settle"]],
      [new ApiError(500, "unknown", "x")],
      [{ op: "put", text: "Hi", version: null }, { op: "put", text: "Hi!", version: null }],
      { failed: false, version: "v1" },
    ],
    ["leaving the page saves the waiting payload at once", [["type", "Bye"], ["flush"], ["settle"]], [], [{ op: "put", text: "Bye", version: null }], { version: "v1" }],
  ])("%s", async (_name, steps, answers, calls, expected, mine) => {
    const clock = fakeClock();
    const server = fakeClient(answers, mine);
    const chain = new SaveChain(server.client, clock);
    for (const step of steps) {
      if (step[0] === "type") chain.schedule(payload(step[1], step[2]));
      else if (step[0] === "wait") clock.advance(step[1]);
      else if (step[0] === "flush") chain.flush();
      else if (step[0] === "keepMine") chain.keepMine(payload(step[1]));
      else if (step[0] === "takeTheirs") expect(chain.takeTheirs()).toBe(theirs);
      else await settle(chain);
    }
    expect(server.calls).toEqual(calls);
    if ("version" in expected) expect(chain.version).toBe(expected.version);
    if ("failed" in expected) expect(chain.state.failed).toBe(expected.failed);
    if ("conflict" in expected) expect(chain.state.conflict !== null).toBe(expected.conflict);
  });

  it("runs saves strictly one after another, each with the version the one before left", async () => {
    const clock = fakeClock();
    const server = fakeClient(["hold", { version: "2" }]);
    const chain = new SaveChain(server.client, clock);
    chain.schedule(payload("one"));
    chain.flush();
    chain.schedule(payload("two"));
    chain.flush();
    await Promise.resolve();
    expect(server.calls).toEqual([{ op: "put", text: "one", version: null }]);
    server.release();
    await settle(chain);
    expect(server.calls).toEqual([
      { op: "put", text: "one", version: null },
      { op: "put", text: "two", version: "held1" },
    ]);
  });

  it("lets a send wait for the save in flight and drop the one still pausing", async () => {
    const clock = fakeClock();
    const server = fakeClient(["hold"]);
    const chain = new SaveChain(server.client, clock);
    chain.schedule(payload("saved"));
    clock.advance(SAVE_PAUSE_MS);
    chain.schedule(payload("still pausing"));
    // The send: drop the waiting save, then wait for the chain.
    chain.dropPending();
    let done = false;
    const sent = chain.settled().then(() => (done = true));
    await Promise.resolve();
    expect(done).toBe(false);
    expect(chain.state.running).toBe(1);
    server.release();
    await sent;
    expect(chain.version).toBe("held1");
    clock.advance(SAVE_PAUSE_MS * 2);
    await settle(chain);
    expect(server.calls).toEqual([{ op: "put", text: "saved", version: null }]);
  });
});
