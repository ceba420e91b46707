// The kit's Select inside a modal dialog, on the kit harness page (e2e/kit-harness: the kit's Select in
// a native dialog opened through useModal, built with the web project's Vite and style sheet and served
// under the application's content-security policy): the list opens in the dialog's top layer above
// everything else and stays usable by mouse and keyboard, Escape closes the list before the dialog,
// and choosing the current value reports nothing.
import type { Locator, Page } from "playwright-core";
import { describe } from "vitest";
import { buildKitHarness, type HarnessBuild } from "../kit-harness/build.js";
import { startFakeServer, type RunningFakeServer } from "../fake-server/src/serve.js";
import { closeFakeServer, expect, test as base } from "./fixtures.js";

const test = base.extend<{ harness: HarnessBuild; fake: RunningFakeServer }>({
  harness: [
    async ({}, use) => {
      const build = await buildKitHarness();
      await use(build);
      build.remove();
    },
    { scope: "file" },
  ],
  // The same server as the other files, serving the harness page instead of the web build.
  fake: [
    async ({ harness }, use) => {
      const server = await startFakeServer({ webDist: harness.dir });
      await use(server);
      await closeFakeServer(server);
    },
    { scope: "file" },
  ],
});

interface PageState {
  group: string;
  changes: string[];
  ends: string[];
  dialogOpen: boolean;
  modal: boolean;
}

function state(page: Page): Promise<PageState> {
  return page.evaluate(() => {
    const dialog = document.querySelector("dialog");
    const items = (id: string) => Array.from(document.querySelectorAll(`#${id} li`), (li) => li.textContent ?? "");
    return {
      group: document.getElementById("group")?.textContent ?? "",
      changes: items("changes"),
      ends: items("ends"),
      dialogOpen: dialog?.open === true,
      modal: dialog?.matches(":modal") === true,
    };
  });
}

async function openDialog(page: Page): Promise<{ dialog: Locator; trigger: Locator; list: Locator }> {
  page.setDefaultTimeout(10_000);
  await page.goto("/");
  await page.getByRole("button", { name: "Move tickets…" }).click();
  const dialog = page.getByRole("dialog", { name: "Move tickets" });
  await dialog.waitFor();
  expect(await state(page)).toMatchObject({ dialogOpen: true, modal: true });
  return { dialog, trigger: dialog.getByRole("combobox", { name: "Group" }), list: page.getByRole("listbox") };
}

/**
 * Where the open list lies once its opening transition is over: inside the dialog or not, its box
 * against the dialog's, and whether the document finds it on top at its centre and at the centre of
 * each option row it shows.
 */
async function listPlacement(page: Page) {
  await page.waitForFunction(() => {
    const popup = document.querySelector('[data-slot="select-popup"]');
    return popup !== null && !popup.hasAttribute("data-starting-style") && popup.getAnimations().length === 0;
  });
  return page.evaluate(() => {
    const dialog = document.querySelector("dialog")!;
    const popup = document.querySelector<HTMLElement>('[data-slot="select-popup"]')!;
    const trigger = dialog.querySelector('[data-slot="select-trigger"]')!.getBoundingClientRect();
    const box = popup.getBoundingClientRect();
    const atCentre = (el: Element) => {
      const r = el.getBoundingClientRect();
      const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
      return hit !== null && el.contains(hit);
    };
    const rows = Array.from(popup.querySelectorAll('[role="option"]')).filter((o) => {
      const r = o.getBoundingClientRect();
      return r.top >= box.top && r.bottom <= box.bottom;
    });
    return {
      insideDialog: dialog.contains(popup),
      onTop: atCentre(popup),
      rowsNotOnTop: rows.filter((o) => !atCentre(o)).map((o) => o.textContent),
      rowsShown: rows.length,
      reachesPastDialog: box.bottom > dialog.getBoundingClientRect().bottom,
      scrolls: popup.scrollHeight > popup.clientHeight,
      height: Math.round(box.height),
      gap: Math.round(box.top - trigger.bottom),
      startOffset: Math.round(box.left - trigger.left),
      widerThanTrigger: box.width >= trigger.width - 0.5,
    };
  });
}

describe("a select inside a modal dialog", () => {
  test("opens its list in the dialog's layer, on top of the dialog and of the page, and keeps it usable", async ({ page }) => {
    await page.setViewportSize({ width: 1280, height: 720 });
    const { trigger, list } = await openDialog(page);
    await trigger.click();
    await list.waitFor();
    // The dialog's own box does not cut the list short: it has the full 20rem under the trigger,
    // reaching past the dialog's end, and scrolls inside.
    expect(await listPlacement(page)).toEqual({
      insideDialog: true,
      onTop: true,
      rowsNotOnTop: [],
      rowsShown: 8,
      reachesPastDialog: true,
      scrolls: true,
      height: 320,
      gap: 4,
      startOffset: 0,
      widerThanTrigger: true,
    });
    // The last option lies below the list's end until the list is scrolled; it is chosen all the same.
    await list.getByRole("option", { name: "Spam" }).click();
    await list.waitFor({ state: "hidden" });
    expect(await state(page)).toEqual({ group: "spam", changes: ["spam"], ends: [], dialogOpen: true, modal: true });
  });

  test("a choice by mouse or by keyboard changes the value and keeps the dialog open; the current value reports nothing", async ({ page }) => {
    const { trigger, list } = await openDialog(page);

    await trigger.click();
    await list.getByRole("option", { name: "Germany" }).click();
    await list.waitFor({ state: "hidden" });
    expect(await state(page)).toEqual({ group: "germany", changes: ["germany"], ends: [], dialogOpen: true, modal: true });
    await expect.poll(() => trigger.textContent()).toBe("Germany");

    // The current value again, by mouse.
    await trigger.click();
    await list.getByRole("option", { name: "Germany" }).click();
    await list.waitFor({ state: "hidden" });
    expect(await state(page)).toMatchObject({ group: "germany", changes: ["germany"], ends: [], dialogOpen: true });

    // By keyboard: the list opens on the chosen option; one down is the next one.
    await trigger.focus();
    await page.keyboard.press("ArrowDown");
    await list.waitFor();
    await expect.poll(() => list.locator("[data-highlighted]").textContent()).toBe("Germany");
    await page.keyboard.press("ArrowDown");
    await expect.poll(() => list.locator("[data-highlighted]").textContent()).toBe("Austria");
    await page.keyboard.press("Enter");
    await list.waitFor({ state: "hidden" });
    expect(await state(page)).toEqual({ group: "austria", changes: ["germany", "austria"], ends: [], dialogOpen: true, modal: true });

    // The current value again, by keyboard.
    await trigger.focus();
    await page.keyboard.press("ArrowDown");
    await list.waitFor();
    await expect.poll(() => list.locator("[data-highlighted]").textContent()).toBe("Austria");
    await page.keyboard.press("Enter");
    await list.waitFor({ state: "hidden" });
    expect(await state(page)).toMatchObject({ group: "austria", changes: ["germany", "austria"], ends: [], dialogOpen: true });
  });

  test("Escape closes the open list first and the dialog only with the next press", async ({ page }) => {
    const { dialog, trigger, list } = await openDialog(page);
    for (const open of [() => trigger.click(), () => trigger.press("ArrowDown")]) {
      await open();
      await list.waitFor();
      await page.keyboard.press("Escape");
      await list.waitFor({ state: "hidden" });
      expect(await state(page)).toMatchObject({ group: "billing", changes: [], ends: [], dialogOpen: true });
    }
    await page.keyboard.press("Escape");
    await dialog.waitFor({ state: "detached" });
    expect(await state(page)).toMatchObject({ group: "billing", changes: [], ends: ["escape"], dialogOpen: false });
  });
});
