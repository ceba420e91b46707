import { QueryClientProvider } from "@tanstack/react-query";
import { renderHook } from "@testing-library/react";
import type { ReactNode } from "react";
import { initTexts } from "@/i18n";
import { fakeApi, newQueryClient } from "../test-utils";
import { useChangeFeed } from "./use-change-feed";

// The desktop: no push channel, system notifications in the background.
const { notify } = vi.hoisted(() => ({ notify: vi.fn(async (_title: string, _body: string) => {}) }));
vi.mock("@/api", async (original) => {
  const actual = await original<typeof import("@/api")>();
  return { ...actual, platform: { ...actual.platform, events: null, backgroundNotifications: true, notify } };
});

beforeAll(async () => {
  await initTexts("en");
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  notify.mockClear();
});

describe("useChangeFeed on the desktop", () => {
  it("polls, invalidates what changed and notifies in the background, never for the first answer", async () => {
    vi.useFakeTimers();
    vi.spyOn(document, "hasFocus").mockReturnValue(false);
    const note = { id: "n1", type: "mention", count: 1, read: false, ticket_id: "t1", ticket_number: 7, updated_at: "2024-03-10T10:00:00Z" };
    const answers = [
      { changes: [{ object_type: "notification", object_id: "n0", op: "create" }], state: "c1", has_more: false },
      { changes: [{ object_type: "notification", object_id: "n1", op: "create" }], state: "c2", has_more: false },
      { changes: [], state: "c3", has_more: false },
    ];
    let call = 0;
    const api = fakeApi({
      "GET /changes": () => ({ body: answers[Math.min(call++, answers.length - 1)] }),
      "GET /notifications": { body: { items: [{ ...note, id: "n0" }, note], next_cursor: null } },
    });
    const client = newQueryClient();
    client.setQueryData(["/notifications/unread-count"], { count: 1 });
    const wrapper = ({ children }: { children: ReactNode }) => <QueryClientProvider client={client}>{children}</QueryClientProvider>;
    const view = renderHook(() => useChangeFeed("u1"), { wrapper });

    await vi.advanceTimersByTimeAsync(100);
    expect(api.sent("GET /changes").map((request) => request.query.get("since"))).toContain(null);
    expect(client.getQueryState(["/notifications/unread-count"])?.isInvalidated).toBe(true);
    expect(notify).not.toHaveBeenCalled();

    await vi.advanceTimersByTimeAsync(15_000);
    expect(api.sent("GET /changes").at(-1)!.query.get("since")).toBe("c1");
    expect(notify).toHaveBeenCalledTimes(1);
    expect(notify).toHaveBeenCalledWith("Notifications", "1 mention · №7");
    const asked = api.sent("GET /notifications")[0]!.query;
    expect([asked.get("unread"), asked.get("limit")]).toEqual(["true", "100"]);

    view.unmount();
    const calls = api.sent("GET /changes").length;
    await vi.advanceTimersByTimeAsync(60_000);
    expect(api.sent("GET /changes")).toHaveLength(calls);
  });
});
