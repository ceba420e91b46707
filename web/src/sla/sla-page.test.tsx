import { fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { useState } from "react";
import { toast } from "@/app-shell/toast";
import { initTexts } from "@/i18n";
import { newQueryClient, renderPage } from "@/test/render";
import { createQueryClient } from "@/start/query-client";
import { serve } from "@/test/server";
import { DurationInput } from "./duration-input";
import type { BusinessCalendar, SlaPolicy } from "./model";
import { SlaPage } from "./sla-page";

beforeAll(() => initTexts("en"));
afterEach(() => {
  vi.unstubAllGlobals();
  toast.dismiss();
});

function Duration({ start, seen }: { start: number | null; seen: (minutes: number | null) => void }) {
  const [value, setValue] = useState(start);
  return (
    <DurationInput
      optional
      label="Resolution: Urgent"
      value={value}
      onChange={(minutes) => {
        setValue(minutes);
        seen(minutes);
      }}
    />
  );
}

describe("duration input", () => {
  it.each<[number, string, string]>([
    [90, "90", "min"],
    [120, "2", "h"],
  ])("%i minutes open as %s %s", (minutes, shown, unit) => {
    render(<Duration start={minutes} seen={() => undefined} />);
    expect((screen.getByLabelText("Resolution: Urgent") as HTMLInputElement).value).toBe(shown);
    expect(screen.getByRole("combobox", { name: "Unit: Resolution: Urgent" }).textContent).toContain(unit);
  });

  it("keeps the typed text while focused, passes on the minutes and shows none when cleared", () => {
    const seen = vi.fn();
    render(<Duration start={120} seen={seen} />);
    const input = screen.getByLabelText("Resolution: Urgent") as HTMLInputElement;
    fireEvent.focus(input);
    fireEvent.change(input, { target: { value: "1.50" } });
    expect(seen).toHaveBeenLastCalledWith(90);
    expect(input.value).toBe("1.50");
    fireEvent.blur(input);
    expect(input.value).toBe("1.5");
    fireEvent.focus(input);
    fireEvent.change(input, { target: { value: "" } });
    expect(seen).toHaveBeenLastCalledWith(null);
    fireEvent.blur(input);
    expect(input.value).toBe("");
    expect(input.placeholder).toBe("none");
  });
});

const calendar: BusinessCalendar = {
  id: "c1",
  version: 2,
  name: "Office",
  timezone: "Europe/Berlin",
  hours: { mon: [{ from: "09:00", to: "17:00" }] },
  holidays: [],
};

const policy = (over: Partial<SlaPolicy>): SlaPolicy => ({
  id: "p1",
  version: 3,
  name: "Standard",
  enabled: true,
  calendar_id: "c1",
  conditions: null,
  targets: { urgent: { first_response_minutes: 60 } },
  escalations: [],
  ...over,
});

const base = { "GET /users": { body: { users: [] } }, "GET /ticket-groups": { body: { groups: [] } } };

describe("SLA page", () => {
  it("lists policies with summaries and moves one with every id once, taking the answer as the list", async () => {
    const a = policy({});
    const b = policy({ id: "p2", name: "VIP", enabled: false, calendar_id: null, targets: {}, conditions: { all: [{ field: "subject", op: "contains", value: "vip" }] } });
    const server = serve({
      ...base,
      "GET /sla-policies": { body: { items: [a, b] } },
      "GET /business-calendars": { body: { items: [calendar] } },
      "PUT /sla-policies/order": { body: { items: [b, a] } },
    });
    renderPage(<SlaPage />);
    const list = await screen.findByRole("list", { name: "Policies" });
    expect(within(list).getAllByRole("listitem").map((row) => row.textContent)).toEqual([
      "StandardEvery ticket · OfficeUrgent: answer 1 hr",
      "VIPdisabledBy conditions · Round the clock",
    ]);
    expect((within(list).getByRole("button", { name: "Move up: Standard" }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(within(list).getByRole("button", { name: "Move down: Standard" }));
    await waitFor(() => expect(within(list).getAllByRole("listitem")[0]!.textContent).toContain("VIP"));
    const sent = server.sent("PUT /sla-policies/order");
    expect(sent.map((request) => request.body)).toEqual([{ ids: ["p2", "p1"] }]);
    expect(sent[0]!.headers.get("idempotency-key")).toBeTruthy();
    // The answer is the new list: nothing reads the list again after the order was sent.
    const routes = server.requests.map((request) => `${request.method} ${request.path}`);
    expect(routes.lastIndexOf("GET /sla-policies")).toBeLessThan(routes.indexOf("PUT /sla-policies/order"));
  });

  it("sends a retried order with its key and the same order after a success with a new one", async () => {
    const a = policy({ targets: {} });
    const b = policy({ id: "p2", name: "VIP", targets: {} });
    const byId = new Map([a, b].map((item) => [item.id, item]));
    let puts = 0;
    const server = serve({
      ...base,
      "GET /sla-policies": { body: { items: [a, b] } },
      "GET /business-calendars": { body: { items: [] } },
      "PUT /sla-policies/order": (request) => {
        puts += 1;
        if (puts === 1) return { status: 500, body: { code: "internal" } };
        return { body: { items: (request.body as { ids: string[] }).ids.map((id) => byId.get(id)) } };
      },
    });
    const client = newQueryClient();
    renderPage(<SlaPage />, { queryClient: client });
    const list = await screen.findByRole("list", { name: "Policies" });
    const first = () => within(list).getAllByRole("listitem")[0]!.textContent;
    const moveDown = async () => {
      const button = within(list).getByRole("button", { name: "Move down: Standard" }) as HTMLButtonElement;
      await waitFor(() => expect(button.disabled).toBe(false));
      fireEvent.click(button);
    };
    await moveDown();
    await waitFor(() => expect(toast.snapshot().map((shown) => shown.message)).toEqual(["Could not save. Please try again."]));
    await moveDown();
    await waitFor(() => expect(first()).toContain("VIP"));
    // Someone else puts the old order back; the same move must act again.
    client.setQueryData(["/sla-policies"], { items: [a, b] });
    await waitFor(() => expect(first()).toContain("Standard"));
    await moveDown();
    await waitFor(() => expect(server.count("PUT /sla-policies/order")).toBe(3));
    const keys = server.sent("PUT /sla-policies/order").map((request) => request.headers.get("idempotency-key"));
    expect(server.sent("PUT /sla-policies/order").map((request) => request.body)).toEqual(Array(3).fill({ ids: ["p2", "p1"] }));
    expect(keys[1]).toBe(keys[0]);
    expect(keys[2]).not.toBe(keys[1]);
  });

  it("shows a failed load itself, with no application-wide toast", async () => {
    serve({ ...base, "GET /sla-policies": { status: 500, body: { code: "internal" } }, "GET /business-calendars": { body: { items: [] } } });
    // The application's client, with its error toasts, trying each request once.
    const client = createQueryClient();
    client.setDefaultOptions({ queries: { ...client.getDefaultOptions().queries, retry: false } });
    renderPage(<SlaPage />, { queryClient: client });
    await screen.findByText("Could not load SLA settings.");
    expect(toast.snapshot()).toEqual([]);
  });

  it("shows the alert for a policy it cannot read and offers no save", async () => {
    serve({
      ...base,
      "GET /sla-policies": { body: { items: [policy({ conditions: { all: [{ any: [{ field: "subject", op: "contains", value: "a" }] }] } })] } },
      "GET /business-calendars": { body: { items: [] } },
    });
    renderPage(<SlaPage />);
    fireEvent.click(await screen.findByRole("button", { name: "Edit «Standard»" }));
    await screen.findByText("The form cannot show this policy: it was set through the API.");
    expect(screen.queryByRole("button", { name: "Save" })).toBeNull();
  });

  it("shows a refused save with the server's words as code and keeps the draft", async () => {
    const server = serve({
      ...base,
      "GET /sla-policies": { body: { items: [policy({})] } },
      "GET /business-calendars": { body: { items: [calendar] } },
      "PUT /sla-policies/p1": { status: 422, body: { code: "sla_invalid", detail: "targets.urgent.first_response_minutes" } },
    });
    renderPage(<SlaPage />);
    fireEvent.click(await screen.findByRole("button", { name: "Edit «Standard»" }));
    const form = await screen.findByRole("form", { name: "Edit policy" });
    fireEvent.change(within(form).getByLabelText("Name"), { target: { value: "  Basic  " } });
    fireEvent.click(within(form).getByRole("button", { name: "Save" }));
    await within(form).findByText("The server refused the setting:");
    expect(within(form).getByText("targets.urgent.first_response_minutes").tagName).toBe("CODE");
    const put = server.sent("PUT /sla-policies/p1")[0]!;
    expect(put.headers.get("if-match")).toBe('"3"');
    expect(put.body).toMatchObject({ name: "Basic", calendar_id: "c1", conditions: null, targets: { urgent: { first_response_minutes: 60 } } });
    expect((within(form).getByLabelText("Name") as HTMLInputElement).value).toBe("  Basic  ");
  });

  it("offers no fifth span and no holiday twice", async () => {
    serve({ ...base, "GET /sla-policies": { body: { items: [] } }, "GET /business-calendars": { body: { items: [] } } });
    renderPage(<SlaPage />);
    await screen.findByText("No policies yet — tickets have no deadlines.");
    fireEvent.click(screen.getByRole("button", { name: "Add calendar" }));
    const form = await screen.findByRole("form", { name: "New calendar" });
    for (let i = 0; i < 3; i++) fireEvent.click(within(form).getByRole("button", { name: "Add a span: Monday" }));
    expect(within(form).getByLabelText("End: Monday–4")).toBeTruthy();
    expect(within(form).queryByRole("button", { name: "Add a span: Monday" })).toBeNull();
    const date = within(form).getByLabelText("Holiday date");
    const add = within(form).getByRole("button", { name: "Add" }) as HTMLButtonElement;
    expect(add.disabled).toBe(true);
    fireEvent.change(date, { target: { value: "2026-12-25" } });
    fireEvent.click(add);
    fireEvent.change(date, { target: { value: "2026-12-25" } });
    expect(add.disabled).toBe(true);
    expect(within(form).getByRole("button", { name: "Remove 2026-12-25" })).toBeTruthy();
    expect((within(form).getByRole("button", { name: "Save" }) as HTMLButtonElement).disabled).toBe(true);
  });
});
