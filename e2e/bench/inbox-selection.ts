// Benchmark: checking every one of 2,000 loaded tickets and clearing the selection again, in Debian's
// Chromium. Reports, per run, the time from the key press (Ctrl+A, then Escape) to the frame in which
// every row shows its new state, and the same through the header's "Select all loaded" box.
//
//   npm --prefix web run build && npx tsx bench/inbox-selection.ts [runs]
import { chromium, type Page } from "playwright-core";
import { startFakeServer } from "../fake-server/src/serve.js";
import { longListPage } from "./long-list.js";
import { chromiumPath, WEB_DIST } from "../lib/paths.js";

const TICKETS = Number(process.env.BENCH_TICKETS ?? "2000");

/** Runs the action in the page and answers the milliseconds until every row's checked mark equals `checked`, after the next frame. */
async function timeUntil(page: Page, action: "selectAllKey" | "escape" | "headerBox", checked: boolean): Promise<number> {
  // No named functions inside: the TypeScript runner would wrap them in a helper the page does not have.
  return page.evaluate(
    async ([what, want]) => {
      const start = performance.now();
      if (what === "headerBox") document.querySelector<HTMLInputElement>('input[aria-label="Select all loaded"]')!.click();
      else {
        const key = what === "escape" ? { key: "Escape", code: "Escape" } : { key: "a", code: "KeyA", ctrlKey: true };
        document.body.dispatchEvent(new KeyboardEvent("keydown", { ...key, bubbles: true, cancelable: true }));
      }
      while (document.querySelectorAll("[data-row-frame][data-checked]").length !== want) {
        await new Promise((resolve) => requestAnimationFrame(resolve));
      }
      // The frame that shows the change.
      await new Promise((resolve) => requestAnimationFrame(resolve));
      return performance.now() - start;
    },
    [action, checked ? TICKETS : 0] as const,
  );
}

async function main(): Promise<void> {
  const runs = Number(process.argv[2] ?? "5");
  const fake = await startFakeServer({ webDist: WEB_DIST });
  fake.state.reset({ tickets: 300 });
  const executablePath = chromiumPath();
  if (!executablePath) throw new Error("Chromium is not on PATH");
  const browser = await chromium.launch({ executablePath, headless: true });
  const results: Array<{ select: number; clear: number; boxSelect: number; boxClear: number }> = [];
  try {
    const page = await longListPage(browser, fake, TICKETS);
    await page.goto("/?view=all&status=any");
    await page.waitForFunction((n) => document.querySelectorAll("[data-ticket-row]").length >= n, TICKETS, { timeout: 60_000 });
    // Let the drawing in steps and the first requests settle.
    await page.waitForFunction(() => document.querySelector("[data-list-scroll]")?.getAttribute("aria-busy") === "false", undefined, { timeout: 60_000 });
    for (let run = 0; run < runs + 1; run += 1) {
      const select = await timeUntil(page, "selectAllKey", true);
      const clear = await timeUntil(page, "escape", false);
      const boxSelect = await timeUntil(page, "headerBox", true);
      const boxClear = await timeUntil(page, "escape", false);
      // The first round warms the page up and is not reported.
      if (run > 0) results.push({ select, clear, boxSelect, boxClear });
    }
    await page.context().close();
  } finally {
    await browser.close();
    await fake.close();
  }
  const round = (n: number) => Math.round(n * 10) / 10;
  const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]!;
  console.log(`inbox selection, ${TICKETS} loaded tickets, viewport 1440x900, time to the frame showing every row`);
  for (const [i, r] of results.entries()) {
    console.log(`run ${i + 1}: Ctrl+A ${round(r.select)} ms, Escape ${round(r.clear)} ms; header box ${round(r.boxSelect)} ms, Escape ${round(r.boxClear)} ms`);
  }
  console.log(
    `median: Ctrl+A ${round(median(results.map((r) => r.select)))} ms, Escape ${round(median(results.map((r) => r.clear)))} ms; ` +
      `header box ${round(median(results.map((r) => r.boxSelect)))} ms, Escape ${round(median(results.map((r) => r.boxClear)))} ms`,
  );
}

await main();
