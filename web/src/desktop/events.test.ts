import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { webEvents } from "./events";

class FakeSocket extends EventTarget {
  static made: FakeSocket[] = [];
  readonly url: string;
  closedWith: number[] = [];
  constructor(url: string) {
    super();
    this.url = url;
    FakeSocket.made.push(this);
  }
  close(code?: number) {
    this.closedWith.push(code ?? 1005);
  }
  receive(data: unknown) {
    this.dispatchEvent(new MessageEvent("message", { data }));
  }
  drop(code: number) {
    this.dispatchEvent(new CloseEvent("close", { code }));
  }
}

const flush = () => new Promise<void>((resolve) => queueMicrotask(resolve));

beforeEach(() => {
  FakeSocket.made = [];
  vi.stubGlobal("WebSocket", FakeSocket);
});
afterEach(() => vi.unstubAllGlobals());

describe("webPlatform events channel", () => {
  it.each([
    ["http://desk.example/inbox", "/api/v1/events", "ws://desk.example/api/v1/events"],
    ["https://desk.example:8443/inbox?x=1", "/api/v1/events", "wss://desk.example:8443/api/v1/events"],
    ["https://desk.example/", "https://other.example/feed?t=1", "wss://other.example/feed?t=1"],
  ])("on %s, %s opens %s", async (page, address, expected) => {
    vi.stubGlobal("location", new URL(page));
    webEvents.open(address, () => {}, () => {});
    expect(FakeSocket.made).toHaveLength(0);
    await flush();
    expect(FakeSocket.made.map((socket) => socket.url)).toEqual([expected]);
  });

  it("opens no socket when closed before the next microtask", async () => {
    const close = webEvents.open("/api/v1/events", () => {}, () => {});
    close();
    await flush();
    expect(FakeSocket.made).toHaveLength(0);
  });

  it("hands on only ready and changed messages", async () => {
    const events = vi.fn();
    webEvents.open("/api/v1/events", events, () => {});
    await flush();
    const socket = FakeSocket.made[0]!;
    for (const data of [
      '{"type":"ready"}',
      '{"type":"changed","id":3}',
      '{"type":"other"}',
      '{"kind":"changed"}',
      '"changed"',
      "null",
      "not json",
      new Blob(['{"type":"changed"}']),
    ]) {
      socket.receive(data);
    }
    expect(events.mock.calls).toEqual([["ready"], ["changed"]]);
  });

  it("reports the close code, and closing removes the listeners and closes with 1000", async () => {
    const events = vi.fn();
    const closed = vi.fn();
    const close = webEvents.open("/api/v1/events", events, closed);
    await flush();
    const socket = FakeSocket.made[0]!;
    socket.drop(4001);
    expect(closed).toHaveBeenCalledWith(4001);
    close();
    expect(socket.closedWith).toEqual([1000]);
    socket.receive('{"type":"changed"}');
    socket.drop(1006);
    expect(events).not.toHaveBeenCalled();
    expect(closed).toHaveBeenCalledTimes(1);
  });
});
