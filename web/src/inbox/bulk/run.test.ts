import type { InfiniteData } from "@tanstack/react-query";
import { waitFor } from "@testing-library/react";
import { toast } from "@/app-shell/toast";
import { i18n, initTexts } from "@/i18n";
import type { TicketPage } from "../list/queries";
import { fakeApi, newQueryClient } from "../test-utils";
import { runBulk } from "./run";

beforeAll(async () => {
  await initTexts("en");
});

afterEach(() => {
  vi.unstubAllGlobals();
  toast.dismiss();
});

const t = i18n.getFixedT("en");
const page = (...ids: string[]): InfiniteData<TicketPage> => ({
  pages: [{ items: ids.map((id) => ({ id, unread: false }) as TicketPage["items"][number]), next_cursor: null }],
  pageParams: [""],
});
const idsIn = (data: unknown) => (data as InfiniteData<TicketPage>).pages.flatMap((p) => p.items.map((item) => item.id));

describe("running a bulk request", () => {
  it("drops trashed tickets from the other lists, tells about the open one, and undoes with the new versions", async () => {
    const api = fakeApi({
      "POST /tickets/bulk": [
        { body: { total: 2, done: 1, results: [{ id: "a", outcome: "done", version: 5 }, { id: "b", outcome: "forbidden" }] } },
        { body: { total: 1, done: 1, results: [{ id: "a", outcome: "done", version: 6 }] } },
      ],
    });
    const client = newQueryClient();
    const inbox = ["/tickets", { view: "all" }, "pages"];
    const trash = ["/tickets", { view: "all", trash: true }, "pages"];
    client.setQueryData(inbox, page("a", "b", "c"));
    client.setQueryData(trash, page("z"));
    const onTrashed = vi.fn();
    await runBulk(client, { action: "trash", tickets: [{ id: "a", version: 4 }, { id: "b", version: 1 }] }, t, { openId: "a", onTrashed });
    expect(idsIn(client.getQueryData(inbox))).toEqual(["b", "c"]);
    expect(idsIn(client.getQueryData(trash))).toEqual(["z"]);
    expect(onTrashed).toHaveBeenCalledWith("a");
    const shown = toast.snapshot().at(-1)!;
    expect(shown).toMatchObject({ kind: "warning", message: "Deleted 1 of 2: 1 without permission" });
    toast.runToastAction(shown.id);
    await waitFor(() => expect(api.count("POST /tickets/bulk")).toBe(2));
    expect(api.sent("POST /tickets/bulk")[1]!.body).toEqual({ action: "restore", tickets: [{ id: "a", version: 5 }] });
    await waitFor(() => expect(toast.snapshot().at(-1)?.message).toBe("Restored 1 ticket"));
  });

  it.each([
    ["removes the changed rows from a list of another status at once", { view: "all", status: "open" }, ["b"]],
    ["keeps them in a list without a status (the refetch decides)", { view: "all", stage: "active" }, ["a", "b"]],
    ["keeps them in a list of the new status", { view: "all", status: "resolved" }, ["a", "b"]],
  ])("a status change %s", async (_, params, left) => {
    fakeApi({ "POST /tickets/bulk": { body: { total: 2, done: 1, results: [{ id: "a", outcome: "done", version: 2, previous: { status: "open" } }, { id: "b", outcome: "invalid_transition" }] } } });
    const client = newQueryClient();
    const key = ["/tickets", params, "pages"];
    client.setQueryData(key, page("a", "b"));
    await runBulk(client, { action: "status", status: "resolved", tickets: [{ id: "a" }, { id: "b" }] }, t, { listKey: key, listParams: params });
    expect(idsIn(client.getQueryData(key))).toEqual(left);
    expect(toast.snapshot().at(-1)).toMatchObject({ kind: "warning", message: "Status changed for 1 of 2: 1 invalid transition" });
    expect(toast.snapshot().at(-1)?.action?.label).toBe("Undo");
  });

  it("shows the refusal of a too large filter as its own text, once", async () => {
    fakeApi({ "POST /tickets/bulk": { status: 422, body: { code: "too_many_tickets" } } });
    const answer = await runBulk(newQueryClient(), { action: "trash", filter: { view: "all" } }, t, {});
    expect(answer).toBeNull();
    expect(toast.snapshot().map((entry) => entry.message)).toEqual(["More than 1000 tickets — refine the filter"]);
  });
});
