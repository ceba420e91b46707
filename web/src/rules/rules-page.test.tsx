import { fireEvent, screen, waitFor, within } from "@testing-library/react";
import { useState } from "react";
import { toast } from "@/app-shell/toast";
import { initTexts } from "@/i18n";
import { newQueryClient, renderPage } from "@/test/render";
import { serve } from "@/test/server";
import type { ActionDraft, ConditionDraft } from "./model";
import { conditionToServer } from "./model";
import { ActionRow, ConditionRow } from "./rows";
import { RulesPage } from "./rules-page";
import type { Rule } from "./rule-draft";

beforeAll(() => initTexts("en"));
afterEach(() => {
  vi.unstubAllGlobals();
  toast.dismiss();
});

const base = { "GET /users": { body: { users: [] } }, "GET /ticket-groups": { body: { groups: [] } } };

const rule = (over: Partial<Rule>): Rule => ({
  id: "r1",
  version: 4,
  name: "Gold customers",
  trigger: "opened",
  conditions: { all: [{ field: "subject", op: "contains", value: "a" }, { field: "from", op: "is", value: "b@shop.test" }] },
  actions: [{ type: "tag", tag: "gold" }],
  enabled: false,
  stop_processing: false,
  ...over,
});

async function openEditor(name: string) {
  const row = (await screen.findByText(name)).closest("li")!;
  fireEvent.click(within(row).getByRole("button", { name: "Edit" }));
  return screen.findByRole("form", { name: "Edit rule" });
}

describe("rule editor", () => {
  it("shows a rule_invalid detail under the row it names, with indices from 0, until the next change", async () => {
    const server = serve({
      ...base,
      "GET /rules": { body: { items: [rule({})] } },
      "PUT /rules/r1": { status: 422, body: { code: "rule_invalid", detail: "conditions.all[1].value" } },
    });
    renderPage(<RulesPage />);
    const form = await openEditor("Gold customers");
    fireEvent.click(within(form).getByRole("button", { name: "Save" }));
    await within(form).findByText("The rule was not saved: a fault in its conditions or actions.");
    const rows = form.querySelectorAll("[data-condition-row]");
    expect(within(rows[1] as HTMLElement).getByRole("alert").textContent).toBe("conditions.all[1].value");
    expect(within(rows[0] as HTMLElement).queryByRole("alert")).toBeNull();
    const put = server.sent("PUT /rules/r1")[0]!;
    expect(put.headers.get("if-match")).toBe('"4"');
    fireEvent.change(within(form).getByLabelText("Name"), { target: { value: "Gold" } });
    expect(within(form).queryByText("The rule was not saved: a fault in its conditions or actions.")).toBeNull();
    expect(within(rows[1] as HTMLElement).queryByRole("alert")).toBeNull();
  });

  it("keeps an sla action of a reply rule in its menu but refuses to save it", async () => {
    const server = serve({ ...base, "GET /rules": { body: { items: [rule({ trigger: "reply", actions: [{ type: "sla", policy: "p1" }] })] } }, "GET /sla-policies": { body: { items: [] } } });
    renderPage(<RulesPage />);
    const form = await openEditor("Gold customers");
    expect(within(form).getByRole("combobox", { name: "Action 1" }).textContent).toContain("assign SLA");
    fireEvent.click(within(form).getByRole("button", { name: "Save" }));
    await within(form).findByText("Only when a ticket is opened.");
    expect(server.count("PUT /rules/r1")).toBe(0);
  });

  // Twenty rows of menus take their time to render on a busy machine.
  it("adds no 21st action", { timeout: 60_000 }, async () => {
    const actions = Array.from({ length: 19 }, (_, n) => ({ type: "tag", tag: `t${n}` }));
    serve({ ...base, "GET /rules": { body: { items: [rule({ actions })] } } });
    renderPage(<RulesPage />);
    const form = await openEditor("Gold customers");
    fireEvent.click(within(form).getByRole("button", { name: "Add action" }));
    expect(form.querySelectorAll("[data-action-row]")).toHaveLength(20);
    expect(within(form).queryByRole("button", { name: "Add action" })).toBeNull();
  });

  it("toasts a failed switch by its code once and refreshes the list", async () => {
    const server = serve({
      ...base,
      "GET /rules": { body: { items: [rule({})] } },
      "PUT /rules/r1": { status: 409, body: { code: "too_many_rules" } },
    });
    renderPage(<RulesPage />);
    const box = await screen.findByRole("checkbox", { name: "Rule «Gold customers» is on" });
    const loads = server.count("GET /rules");
    fireEvent.click(box);
    await waitFor(() => expect(toast.snapshot().map((shown) => shown.message)).toEqual(["200 rules are switched on already — switch one off to switch this on."]));
    await waitFor(() => expect(server.count("GET /rules")).toBeGreaterThan(loads));
  });
});

describe("rules list: idempotency keys", () => {
  const keysOf = (server: ReturnType<typeof serve>, route: string) => server.sent(route).map((request) => request.headers.get("idempotency-key"));

  it("keeps the order's key for a retry and renews it after a success, so the same order asked again acts again", async () => {
    const a = rule({});
    const b = rule({ id: "r2", name: "Spam" });
    const byId = new Map([a, b].map((item) => [item.id, item]));
    let stored = [a, b];
    let puts = 0;
    const server = serve({
      ...base,
      "GET /rules": () => ({ body: { items: stored } }),
      "PUT /rules/order": (request) => {
        puts += 1;
        if (puts === 1) return { status: 500, body: { code: "internal" } };
        stored = (request.body as { ids: string[] }).ids.map((id) => byId.get(id)!);
        return { body: { items: stored } };
      },
    });
    const client = newQueryClient();
    renderPage(<RulesPage />, { queryClient: client });
    const list = await screen.findByRole("list", { name: "Rules" });
    const first = () => within(list).getAllByRole("listitem")[0]!.textContent;
    const moveDown = async () => {
      const button = within(list).getByRole("button", { name: "Move «Gold customers» down" }) as HTMLButtonElement;
      await waitFor(() => expect(button.disabled).toBe(false));
      fireEvent.click(button);
    };
    await moveDown();
    await waitFor(() => expect(toast.snapshot().map((shown) => shown.message)).toEqual(["Could not change the rule. Try again."]));
    await moveDown();
    await waitFor(() => expect(first()).toContain("Spam"));
    // Someone else puts the old order back; the same move must act again.
    stored = [a, b];
    await client.invalidateQueries({ queryKey: ["/rules"] });
    await waitFor(() => expect(first()).toContain("Gold customers"));
    await moveDown();
    await waitFor(() => expect(server.count("PUT /rules/order")).toBe(3));
    await waitFor(() => expect(first()).toContain("Spam"));
    expect(server.sent("PUT /rules/order").map((request) => request.body)).toEqual(Array(3).fill({ ids: ["r2", "r1"] }));
    const keys = keysOf(server, "PUT /rules/order");
    expect(keys[1]).toBe(keys[0]);
    expect(keys[2]).not.toBe(keys[1]);
  });

  it("renews a switch's key after a success, so the same switch after a change elsewhere acts again", async () => {
    let stored = rule({ enabled: false, version: 4 });
    const server = serve({
      ...base,
      "GET /rules": () => ({ body: { items: [stored] } }),
      "PUT /rules/r1": (request) => {
        stored = { ...stored, ...(request.body as Partial<Rule>), version: stored.version + 1 };
        return { body: stored };
      },
    });
    const client = newQueryClient();
    renderPage(<RulesPage />, { queryClient: client });
    const box = await screen.findByRole("checkbox", { name: "Rule «Gold customers» is on" });
    fireEvent.click(box);
    await waitFor(() => expect(box).toBeChecked());
    // A colleague switches it off again; switching it on once more must reach the server.
    stored = { ...stored, enabled: false, version: stored.version + 1 };
    await client.invalidateQueries({ queryKey: ["/rules"] });
    await waitFor(() => expect(box).not.toBeChecked());
    await waitFor(() => expect(box).toBeEnabled());
    fireEvent.click(box);
    await waitFor(() => expect(server.count("PUT /rules/r1")).toBe(2));
    const sent = server.sent("PUT /rules/r1");
    expect(sent.map((request) => request.body)).toEqual([sent[0]!.body, sent[0]!.body]);
    expect(sent.map((request) => request.headers.get("if-match"))).toEqual(['"4"', '"6"']);
    const keys = keysOf(server, "PUT /rules/r1");
    expect(keys[1]).not.toBe(keys[0]);
  });
});

describe("condition row", () => {
  function Editable({ start }: { start: ConditionDraft }) {
    const [condition, setCondition] = useState(start);
    return (
      <>
        <ConditionRow condition={condition} index={0} onChange={setCondition} />
        <output data-testid="sent">{JSON.stringify(conditionToServer(condition))}</output>
      </>
    );
  }

  it("writes a text one_of from what the person typed, not from the list read earlier", async () => {
    serve(base);
    renderPage(<Editable start={{ field: "tag", op: "one_of", value: "vip, b2b", to: "", name: "", values: ["vip", "b2b"] }} />);
    fireEvent.change(await screen.findByRole("textbox", { name: "Value" }), { target: { value: "vip, retail" } });
    expect(JSON.parse(screen.getByTestId("sent").textContent!)).toEqual({ field: "tag", op: "one_of", value: ["vip", "retail"] });
  });

  it("ticks choices in order for a choice field's one_of", async () => {
    serve(base);
    renderPage(<Editable start={{ field: "weekday", op: "one_of", value: "", to: "", name: "", values: [] }} />);
    fireEvent.click(await screen.findByRole("checkbox", { name: "Sunday" }));
    fireEvent.click(screen.getByRole("checkbox", { name: "Monday" }));
    expect(JSON.parse(screen.getByTestId("sent").textContent!).value).toEqual(["sun", "mon"]);
  });
});

describe("action row value sources", () => {
  it.each<[ActionDraft["type"], string | undefined]>([
    ["tag", undefined],
    ["webhook", "GET /webhooks"],
    ["template", "GET /reply-templates"],
    ["sla", "GET /sla-policies"],
  ])("a %s row fetches %s only", async (type, route) => {
    const server = serve({
      ...base,
      "GET /webhooks": { body: { items: [{ id: "w1", name: "Orders" }] } },
      "GET /reply-templates": { body: { templates: [] } },
      "GET /sla-policies": { body: { items: [] } },
    });
    renderPage(<ActionRow action={{ type, value: "" }} index={0} onChange={() => {}} />);
    await screen.findByRole("combobox", { name: "Action 1" });
    await waitFor(() => expect(server.count("GET /users")).toBeGreaterThan(0));
    const fetched = ["GET /webhooks", "GET /reply-templates", "GET /sla-policies"].filter((r) => server.count(r) > 0);
    expect(fetched).toEqual(route ? [route] : []);
  });
});
