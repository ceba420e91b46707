// The SLA settings in Chromium against the fake server: a calendar and a policy made through the
// editors, the order sent with every id once, the alert for a policy set through the API, and a calendar
// a policy uses that cannot be deleted.
import type { Page } from "playwright-core";
import { describe } from "vitest";
import { SEED_USERS } from "../fake-server/src/seed.js";
import type { RunningFakeServer } from "../fake-server/src/serve.js";
import type { CalendarRecord, PolicyRecord } from "../fake-server/src/routes/sla.js";
import { expectAccessible } from "./accessibility.js";
import { expect, openApp, requests, screenBuilt, signIn, test } from "./fixtures.js";

/** Polls wait generously: the suite must pass on a heavily loaded machine. */
const settle = { timeout: 15_000 };

async function openSla(page: Page, fake: RunningFakeServer): Promise<void> {
  await signIn(page, fake, SEED_USERS.admin);
  await page.setViewportSize({ width: 1400, height: 900 });
  await openApp(page, "/settings/sla");
  await page.getByRole("list", { name: "Policies" }).waitFor({ timeout: 15_000 });
}

const policies = (page: Page) => page.getByRole("list", { name: "Policies" });
const calendars = (page: Page) => page.getByRole("list", { name: "Working hours" });
const policyNames = (page: Page) => policies(page).locator("[data-policy-name]").allInnerTexts();
const stored = {
  calendars: (fake: RunningFakeServer) => fake.state.collection<CalendarRecord>("business-calendars"),
  policies: (fake: RunningFakeServer) => fake.state.collection<PolicyRecord>("sla-policies"),
};

describe.skipIf(!screenBuilt("/settings/sla"))("SLA settings", () => {
  test("creates a calendar and a policy counted in it", async ({ page, fake, control }) => {
    await openSla(page, fake);
    await expectAccessible(page);

    await page.getByRole("button", { name: "Add calendar" }).click();
    const calendarForm = page.getByRole("form", { name: "New calendar" });
    await calendarForm.getByLabel("Name", { exact: true }).fill("  Weekend desk  ");
    await calendarForm.getByRole("button", { name: "Time zone" }).click();
    await calendarForm.getByRole("combobox", { name: "Search time zones" }).fill("new york");
    await calendarForm.getByRole("option", { name: /^America\/New_York/ }).click();
    await calendarForm.getByRole("checkbox", { name: "Friday" }).uncheck();
    await calendarForm.getByRole("checkbox", { name: "Saturday" }).check();
    await calendarForm.getByRole("button", { name: "Add a span: Saturday" }).click();
    await calendarForm.getByLabel("End: Saturday–1").fill("12:00");
    await calendarForm.getByLabel("Holiday date").fill("2026-12-31");
    await calendarForm.getByRole("button", { name: "Add", exact: true }).click();
    await calendarForm.getByRole("button", { name: "Remove 2026-12-31" }).waitFor();
    await expectAccessible(page);
    await calendarForm.getByRole("button", { name: "Save" }).click();
    await calendars(page).getByText("Weekend desk", { exact: true }).waitFor(settle);
    await calendars(page).getByText("America/New_York · Mon 09:00–18:00; Tue 09:00–18:00; Wed 09:00–18:00; Thu 09:00–18:00; Sat 09:00–12:00, 14:00–18:00").waitFor();
    const posted = (await requests(control, "/api/v1/business-calendars")).filter((r) => r.method === "POST");
    expect(posted.map((r) => [JSON.parse(r.body), r.status])).toEqual([
      [
        {
          name: "Weekend desk",
          timezone: "America/New_York",
          hours: {
            mon: [{ from: "09:00", to: "18:00" }],
            tue: [{ from: "09:00", to: "18:00" }],
            wed: [{ from: "09:00", to: "18:00" }],
            thu: [{ from: "09:00", to: "18:00" }],
            sat: [{ from: "09:00", to: "12:00" }, { from: "14:00", to: "18:00" }],
          },
          holidays: ["2026-12-31"],
        },
        201,
      ],
    ]);
    expect(posted[0]!.headers["idempotency-key"]).toMatch(/^[0-9a-f-]{36}$/);

    await page.getByRole("button", { name: "Add policy" }).click();
    const policyForm = page.getByRole("form", { name: "New policy" });
    await policyForm.getByLabel("Name", { exact: true }).fill("Weekend");
    await policyForm.getByRole("combobox", { name: "Working hours" }).click();
    await page.getByRole("option", { name: "Weekend desk" }).click();
    await policyForm.getByRole("combobox", { name: "Which tickets" }).click();
    await page.getByRole("option", { name: "Any condition" }).click();
    await policyForm.getByLabel("Value").fill("support@northwind.test");
    const urgentAnswer = policyForm.getByLabel("First response: Urgent", { exact: true });
    expect(await urgentAnswer.inputValue()).toBe("1");
    await urgentAnswer.fill("1.5");
    await policyForm.getByLabel("Resolution: High", { exact: true }).fill("");
    await policyForm.getByLabel("First response: High", { exact: true }).fill("");
    await policyForm.getByRole("button", { name: "Add step" }).click();
    await policyForm.getByRole("combobox", { name: "Action 1", exact: true }).click();
    await page.getByRole("option", { name: "notify", exact: true }).click();
    await policyForm.getByText("Before the deadline an SLA warning is sent.").waitFor();
    await policyForm.getByRole("combobox", { name: "Value of action 1" }).click();
    await page.getByRole("option", { name: "Ticket team" }).click();
    await expectAccessible(page);
    await policyForm.getByRole("button", { name: "Save" }).click();
    await policies(page).getByText("Weekend", { exact: true }).waitFor(settle);
    await policies(page).getByText("By conditions · Weekend desk · 1 escalation step").waitFor();
    await policies(page).getByText("Urgent: answer 1 hr 30 min, resolve 4 hr · Normal: answer 8 hr, resolve 24 hr · Low: answer 24 hr, resolve 120 hr").waitFor();

    const calendarId = stored.calendars(fake).find((c) => c.name === "Weekend desk")!.id;
    const body = JSON.parse((await requests(control, "/api/v1/sla-policies")).find((r) => r.method === "POST")!.body);
    expect(body).toEqual({
      name: "Weekend",
      enabled: true,
      calendar_id: calendarId,
      conditions: { any: [{ field: "mailbox", op: "is", value: "support@northwind.test" }] },
      targets: {
        urgent: { first_response_minutes: 90, resolution_minutes: 240 },
        normal: { first_response_minutes: 480, resolution_minutes: 1440 },
        low: { first_response_minutes: 1440, resolution_minutes: 7200 },
      },
      escalations: [{ clock: "first_response", offset_minutes: -30, actions: [{ type: "notify", to: "team" }] }],
    });
  });

  test("moving sends every id once and the list takes the answer's order", async ({ page, fake, control }) => {
    await openSla(page, fake);
    const before = stored.policies(fake).map((p) => p.id);
    expect(await policyNames(page)).toEqual(["VIP customers", "Set through the API", "Standard"]);
    expect(await policies(page).getByRole("button", { name: "Move up: VIP customers" }).isDisabled()).toBe(true);
    expect(await policies(page).getByRole("button", { name: "Move down: Standard" }).isDisabled()).toBe(true);
    await policies(page).getByRole("button", { name: "Move up: Standard" }).click();
    await expect.poll(() => policyNames(page), settle).toEqual(["VIP customers", "Standard", "Set through the API"]);
    const orders = (await requests(control, "/api/v1/sla-policies/order")).filter((r) => r.method === "PUT");
    expect(orders.map((r) => [JSON.parse(r.body), r.status])).toEqual([[{ ids: [before[0], before[2], before[1]] }, 200]]);
    expect(stored.policies(fake).map((p) => p.id)).toEqual([before[0], before[2], before[1]]);

    // A refused order reloads the list as the server has it and says so.
    await control.post("/__test/answers", { method: "PUT", path: "/api/v1/sla-policies/order", status: 500, body: { code: "internal", title: "Internal" } });
    await policies(page).getByRole("button", { name: "Move up: Standard" }).click();
    await page.getByText("Could not save. Please try again.", { exact: true }).first().waitFor(settle);
    await expect.poll(() => policyNames(page), settle).toEqual(["VIP customers", "Standard", "Set through the API"]);
  });

  test("a policy set through the API shows the alert and is never saved by the form", async ({ page, fake, control }) => {
    await openSla(page, fake);
    await policies(page).getByText("Set through the API", { exact: true }).waitFor();
    await policies(page).getByText("disabled", { exact: true }).waitFor();
    await policies(page).getByRole("button", { name: "Edit «Set through the API»" }).click();
    const editor = page.getByRole("region", { name: "Edit policy" });
    await editor.getByText("The form cannot show this policy: it was set through the API.").waitFor();
    expect(await editor.getByRole("button", { name: "Save" }).count()).toBe(0);
    await expectAccessible(page);
    await editor.getByRole("button", { name: "Cancel" }).click();
    await page.getByRole("button", { name: "Add policy" }).waitFor();
    expect((await requests(control, "/api/v1/sla-policies")).filter((r) => r.method === "PUT")).toEqual([]);
  });

  test("deleting a calendar a policy uses toasts and keeps it; an unused one goes", async ({ page, fake }) => {
    await openSla(page, fake);
    await calendars(page).getByText("Europe/Berlin · Mon 09:00–17:00; Tue 09:00–17:00; Wed 09:00–17:00; Thu 09:00–17:00; Fri 09:00–15:00").waitFor();
    await calendars(page).getByRole("button", { name: "Delete «Office hours»" }).click();
    await page.getByText("A policy uses this calendar — change the policy first.", { exact: true }).first().waitFor(settle);
    expect(stored.calendars(fake).map((c) => c.name)).toEqual(["Office hours"]);
    await expect.poll(() => calendars(page).getByText("Office hours", { exact: true }).count()).toBe(1);

    await page.getByRole("button", { name: "Add calendar" }).click();
    const form = page.getByRole("form", { name: "New calendar" });
    await form.getByLabel("Name", { exact: true }).fill("Office hours");
    await form.getByRole("button", { name: "Save" }).click();
    await form.getByText("This name is already taken.").waitFor(settle);
    await form.getByLabel("Name", { exact: true }).fill("Spare");
    await form.getByRole("button", { name: "Save" }).click();
    await calendars(page).getByRole("button", { name: "Delete «Spare»" }).click();
    await expect.poll(() => calendars(page).getByText("Spare", { exact: true }).count(), settle).toBe(0);
    expect(stored.calendars(fake).map((c) => c.name)).toEqual(["Office hours"]);
  });
});
