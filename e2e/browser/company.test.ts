// The company settings page against the fake server: each form sends the saved time zone and only its
// own fields, trusted domains are added and removed, and a person without the right asks for nothing.
//
// Accessibility: the lines marked "axe:" are the page's main states, where the suite's shared
// accessibility check (wide and narrow) is to run once the suite has it.
import { describe } from "vitest";
import { SEED_USERS } from "../fake-server/src/seed.js";
import { expect, openApp, requests, signIn, test } from "./fixtures.js";
import { webBuildHas } from "../lib/paths.js";

const built = webBuildHas("Save limits");

const bodies = async (control: Parameters<typeof requests>[0], method: string, path: string) =>
  (await requests(control, path)).filter((r) => r.method === method && r.path === path).map((r) => JSON.parse(r.body) as unknown);

// A saved toast sits over the lower part of the page, and a pointer resting on it pauses its timer,
// so a click aimed beneath it could wait forever: the toasts are dismissed before the next click.
// They are closed inside the page in one step, since one may also leave by itself meanwhile.
const dismissToasts = async (page: import("playwright-core").Page) => {
  const close = page.getByRole("button", { name: "Dismiss notification" });
  await page.evaluate(() => {
    for (const button of document.querySelectorAll<HTMLButtonElement>('button[aria-label="Dismiss notification"]')) button.click();
  });
  await expect.poll(() => close.count()).toBe(0);
};

describe.skipIf(!built)("company settings", () => {
  test("each form sends the saved zone and only its own fields", async ({ page, fake, control }) => {
    await signIn(page, fake, SEED_USERS.admin);
    await openApp(page, "/settings/company");
    const megabytes = page.getByLabel("Largest reply, MB");
    await expect.poll(() => megabytes.inputValue()).toBe("10");
    // axe: company settings loaded

    await page.getByLabel("Never show").check();
    const zone = page.getByRole("button", { name: "Time zone", exact: true });
    await expect.poll(() => zone.textContent()).toMatch(/^Europe\/Berlin \(UTC\+0[12]:00\)$/);
    await zone.click();
    await page.getByRole("combobox", { name: "Search time zones" }).fill("tokyo");
    await page.getByRole("option", { name: "Asia/Tokyo (UTC+09:00)" }).click();
    await expect.poll(() => page.evaluate(() => document.activeElement?.textContent)).toBe("Asia/Tokyo (UTC+09:00)");
    await page.getByRole("listbox").waitFor({ state: "detached" });
    await page.getByRole("button", { name: "Save settings" }).click();
    await page.getByText("Company settings saved.").first().waitFor();
    await expect.poll(() => bodies(control, "PUT", "/api/v1/tenant/settings")).toEqual([
      { timezone: "Asia/Tokyo", remote_images: "never" },
    ]);

    await megabytes.fill("12");
    await page.getByLabel("Days a file link works").fill("91");
    await expect.poll(() => page.getByRole("button", { name: "Save limits" }).isDisabled()).toBe(true);
    await page.getByLabel("Days a file link works").fill("30");
    await page.getByRole("button", { name: "Save limits" }).click();
    await expect.poll(async () => (await bodies(control, "PUT", "/api/v1/tenant/settings")).length).toBe(2);
    await page.getByText("Company settings saved.").first().waitFor();
    await dismissToasts(page);
    const ai = page.getByRole("checkbox", { name: "Let agents translate letters and draft replies" });
    await ai.click();
    await expect.poll(() => ai.isChecked()).toBe(false);
    await expect.poll(() => page.getByRole("checkbox", { name: "Let agents translate letters and draft replies" }).isEnabled()).toBe(true);
    await expect.poll(async () => (await bodies(control, "PUT", "/api/v1/tenant/settings")).length).toBe(3);
    await page.getByText("Company settings saved.").first().waitFor();
    await dismissToasts(page);
    const arbiscan = page.getByRole("checkbox", { name: "Allow Arbiscan" });
    await arbiscan.click();
    await expect.poll(() => arbiscan.isChecked()).toBe(true);
    await page.getByText("While the company’s AI is off, Arbiscan does not work.").waitFor();
    await expect.poll(() => bodies(control, "PUT", "/api/v1/tenant/settings")).toEqual([
      { timezone: "Asia/Tokyo", remote_images: "never" },
      { timezone: "Asia/Tokyo", max_message_bytes: 12_582_912, shared_file_days: 30 },
      { timezone: "Asia/Tokyo", ai_enabled: false },
      { timezone: "Asia/Tokyo", legal_check_enabled: true },
    ]);
    // axe: company settings with the Arbiscan warning
  });

  test("adds and removes a trusted domain, and shows a refused one under the field", async ({ page, fake, control }) => {
    await signIn(page, fake, SEED_USERS.admin);
    await openApp(page, "/settings/company");
    const field = page.getByLabel("Domain", { exact: true });
    await field.fill("not a domain");
    await page.getByRole("button", { name: "Add", exact: true }).click();
    await page.getByText("This is not a domain. Enter it like supplier.example.").waitFor();
    await field.fill("  parts.example  ");
    await page.getByText("This is not a domain. Enter it like supplier.example.").waitFor({ state: "detached" });
    await page.getByRole("button", { name: "Add", exact: true }).click();
    await page.getByRole("button", { name: "Remove parts.example" }).waitFor();
    await expect.poll(() => field.inputValue()).toBe("");
    expect((await bodies(control, "POST", "/api/v1/tenant/trusted-senders")).at(-1)).toEqual({ kind: "domain", value: "parts.example" });
    await page.getByRole("button", { name: "Remove supplier.example" }).click();
    await page.getByRole("button", { name: "Remove parts.example" }).click();
    await page.getByText("No trusted domains yet.").waitFor();
    // axe: company settings without trusted domains
  });

  test("a person without the right sees the alert and the page asks for no settings", async ({ page, fake, control }) => {
    await signIn(page, fake, SEED_USERS.agent);
    await openApp(page, "/settings/company");
    await page.getByText("This section takes a profile right you do not have.", { exact: false }).waitFor();
    // axe: company settings not granted
    await page.waitForLoadState("networkidle");
    const asked = (await requests(control)).map((r) => r.path);
    expect(asked).toContain("/api/v1/profiles/mine");
    expect(asked.filter((path) => path.startsWith("/api/v1/tenant/"))).toEqual([]);
  });
});
