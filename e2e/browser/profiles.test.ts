// The rights profiles page against the fake server: creating a profile with and without its users
// step, and a stale edit that reopens with the latest version.
//
// Accessibility: the lines marked "axe:" are the page's main states, where the suite's shared
// accessibility check (wide and narrow) is to run once the suite has it.
import { describe } from "vitest";
import { SEED_USERS } from "../fake-server/src/seed.js";
import { expect, openApp, requests, signIn, test } from "./fixtures.js";
import { webBuildHas } from "../lib/paths.js";

const built = webBuildHas("Built-in role profile");

describe.skipIf(!built)("rights profiles", () => {
  test("creates a profile without a users step, and one with it", async ({ page, fake, control }) => {
    await signIn(page, fake, SEED_USERS.admin);
    await openApp(page, "/settings/profiles");
    await page.getByRole("button", { name: "View “Agent”" }).waitFor();
    // axe: profiles list

    await page.getByRole("button", { name: "New profile" }).click();
    await page.getByLabel("Name", { exact: true }).fill("Night shift");
    await page.getByRole("checkbox", { name: "Edit templates — all" }).check();
    await page.getByRole("checkbox", { name: "Edit filters — own only" }).check();
    // axe: profile editor, rights tab
    await page.getByRole("button", { name: "Save", exact: true }).click();
    await page.getByText("Rights: 2 · users: 0").waitFor();

    await page.getByRole("button", { name: "New profile" }).click();
    await page.getByLabel("Name", { exact: true }).fill("Late desk");
    await page.getByRole("tab", { name: "Users" }).click();
    await page.getByRole("checkbox", { name: /Aaron Agent/ }).check();
    await page.getByRole("button", { name: "Save", exact: true }).click();
    await page.getByText("Rights: 0 · users: 1").waitFor();

    const log = await requests(control, "/api/v1/profiles");
    const created = log.filter((r) => r.method === "POST" && r.path === "/api/v1/profiles");
    expect(created.map((r) => (JSON.parse(r.body) as { name: string }).name)).toEqual(["Night shift", "Late desk"]);
    expect(JSON.parse(created[0]!.body)).toEqual({
      name: "Night shift",
      rights: [
        { right: "templates.edit", scope: "all" },
        { right: "filters.edit", scope: "own" },
      ],
      formats: { new: "html", reply: "auto", forward: "auto" },
      download_extensions: ["*"],
      upload_extensions: ["*"],
    });
    const aaron = fake.state.userByEmail(SEED_USERS.agent)!;
    const users = log.filter((r) => r.method === "PUT" && r.path.endsWith("/users"));
    expect(users.map((r) => JSON.parse(r.body))).toEqual([{ user_ids: [aaron.id] }]);
    expect(new Set([...created, ...users].map((r) => r.headers["idempotency-key"])).size).toBe(3);
  });

  test("a stale edit reopens with the latest version and saves against it", async ({ page, fake, control }) => {
    await signIn(page, fake, SEED_USERS.admin);
    await openApp(page, "/settings/profiles");
    await page.getByRole("button", { name: "Edit “Support desk”" }).click();
    const name = page.getByLabel("Name", { exact: true });
    await expect.poll(() => name.inputValue()).toBe("Support desk");

    // A colleague renames the profile meanwhile.
    const desk = fake.state.data.profiles.find((p) => p.name === "Support desk")!;
    desk.name = "Support desk (EU)";
    desk.version = 5;

    await name.fill("Support team");
    await page.getByRole("button", { name: "Save", exact: true }).click();
    await page.getByText("The profile was just changed: the latest version is shown. Make your change again.").first().waitFor();
    await expect.poll(() => name.inputValue()).toBe("Support desk (EU)");
    // axe: profile editor reopened after a conflict
    await name.fill("Support team");
    await page.getByRole("button", { name: "Save", exact: true }).click();
    await page.getByText("Profile saved").first().waitFor();
    const replaced = (await requests(control, `/api/v1/profiles/${desk.id}`)).filter((r) => r.method === "PUT");
    expect(replaced.map((r) => [r.status, r.headers["if-match"]])).toEqual([
      [412, '"1"'],
      [200, '"5"'],
    ]);
    expect(desk.name).toBe("Support team");
  });
});
