import { fireEvent, screen, waitFor, within } from "@testing-library/react";
import { toast } from "@/app-shell/toast";
import { initTexts } from "@/i18n";
import { renderPage } from "@/test/render";
import { serve } from "@/test/server";
import { WebhooksPage } from "./webhooks-page";

beforeAll(() => initTexts("en"));
afterEach(() => {
  vi.unstubAllGlobals();
  toast.dismiss();
});

const secret = "whsec_only_once_7f3a";
const hook = { id: "w1", version: 2, name: "Orders", url: "https://hooks.example.com/o", enabled: true, disabled_reason: null, failures: 0 };

function cached(client: ReturnType<typeof renderPage>["queryClient"]): string {
  const queries = client.getQueryCache().getAll().map((query) => query.state);
  const mutations = client.getMutationCache().getAll().map((mutation) => mutation.state);
  return JSON.stringify({ queries, mutations });
}

describe("webhook secrets", () => {
  it("keeps a new webhook's secret out of every cache and drops it once confirmed", async () => {
    serve({
      "GET /webhooks": { body: { items: [] } },
      "POST /webhooks": { status: 201, body: { ...hook, secret } },
    });
    const { queryClient } = renderPage(<WebhooksPage />);
    fireEvent.click(await screen.findByRole("button", { name: "New webhook" }));
    fireEvent.change(screen.getByLabelText("Name"), { target: { value: "Orders" } });
    fireEvent.change(screen.getByLabelText("Address"), { target: { value: "https://hooks.example.com/o" } });
    fireEvent.click(screen.getByRole("button", { name: "Save" }));
    expect((await screen.findByText(secret)).tagName).toBe("CODE");
    expect(cached(queryClient)).not.toContain(secret);
    fireEvent.click(screen.getByRole("button", { name: "I have saved the secret" }));
    expect(screen.queryByText(secret)).toBeNull();
  });

  it("reuses a rotation's key after a failure and renews it after a success", async () => {
    const server = serve({
      "GET /webhooks": { body: { items: [hook] } },
      "POST /webhooks/w1/secret": [new TypeError("Failed to fetch"), { body: { secret: "s1" } }, { body: { secret: "s2" } }],
    });
    const { queryClient } = renderPage(<WebhooksPage />);
    const row = (await screen.findByText("Orders")).closest("li")!;
    const rotate = async () => {
      fireEvent.click(within(row).getByRole("button", { name: "New secret" }));
      fireEvent.click(within(row).getByRole("button", { name: "The old one stops working at once. Replace" }));
      await waitFor(() => expect(within(row).getByRole("button", { name: "New secret" })).toBeEnabled());
    };
    await rotate();
    await waitFor(() => expect(toast.snapshot().map((shown) => shown.message)).toEqual(["Could not save the webhook."]));
    await rotate();
    await screen.findByText("s1");
    fireEvent.click(screen.getByRole("button", { name: "I have saved the secret" }));
    await rotate();
    await screen.findByText("s2");
    const keys = server.sent("POST /webhooks/w1/secret").map((request) => request.headers.get("idempotency-key"));
    expect(keys[0]).toBe(keys[1]);
    expect(keys[2]).not.toBe(keys[1]);
    expect(server.sent("POST /webhooks/w1/secret").map((request) => request.headers.get("if-match"))).toEqual(['"2"', '"2"', '"2"']);
    expect(cached(queryClient)).not.toMatch(/"s[12]"/);
  });

  it("renews a switch's key after a success, so the same switch after a change elsewhere acts again", async () => {
    let stored = { ...hook };
    const server = serve({
      "GET /webhooks": () => ({ body: { items: [stored] } }),
      "PUT /webhooks/w1": (request) => {
        stored = { ...stored, ...(request.body as { enabled: boolean }), version: stored.version + 1 };
        return { body: stored };
      },
    });
    const { queryClient } = renderPage(<WebhooksPage />);
    const row = (await screen.findByText("Orders")).closest("li")!;
    fireEvent.click(within(row).getByRole("button", { name: "Switch off" }));
    await within(row).findByRole("button", { name: "Switch on" });
    // A colleague switches it on again; switching it off once more must reach the server.
    stored = { ...stored, enabled: true, version: stored.version + 1 };
    await queryClient.invalidateQueries({ queryKey: ["/webhooks"] });
    const off = await within(row).findByRole("button", { name: "Switch off" });
    await waitFor(() => expect(off).toBeEnabled());
    fireEvent.click(off);
    await waitFor(() => expect(server.count("PUT /webhooks/w1")).toBe(2));
    const sent = server.sent("PUT /webhooks/w1");
    expect(sent.map((request) => [request.body, request.headers.get("if-match")])).toEqual([
      [{ name: "Orders", url: "https://hooks.example.com/o", enabled: false }, '"2"'],
      [{ name: "Orders", url: "https://hooks.example.com/o", enabled: false }, '"4"'],
    ]);
    const keys = sent.map((request) => request.headers.get("idempotency-key"));
    expect(keys[1]).not.toBe(keys[0]);
  });
});
