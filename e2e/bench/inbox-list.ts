// Benchmark: the inbox list with 2,000 loaded tickets in Debian's Chromium. Reports the time from
// the ticket list's answer (the moment its fetch resolves in the page) to the first row and to all
// rows, and the frame times while the list scrolls. Budgets: first row 100 ms, frame-time p95 16.7 ms.
//
//   npm --prefix web run build && npx tsx bench/inbox-list.ts [runs]
//
// With COMPARE_WEB_DIST naming a second build (say, a copy of web/dist from before a change), the
// runs alternate between the two builds in the same browser, and the medians of each are reported.
import { chromium } from "playwright-core";
import { startFakeServer } from "../fake-server/src/serve.js";
import { longListPage } from "./long-list.js";
import { resolve } from "node:path";
import { chromiumPath, WEB_DIST } from "../lib/paths.js";

const TICKETS = Number(process.env.BENCH_TICKETS ?? "2000");
const FRAMES = 240;
/** Pixels per frame: about 3,600 px a second at 60 frames a second, a quick scroll. */
const STEP = 60;

function quantile(sorted: number[], q: number): number {
  return sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))]!;
}

interface Result {
  first: number;
  all: number;
  median: number;
  p95: number;
  max: number;
}

async function main(): Promise<void> {
  const runs = Number(process.argv[2] ?? "3");
  const dists = [WEB_DIST, ...(process.env.COMPARE_WEB_DIST ? [resolve(process.env.COMPARE_WEB_DIST)] : [])];
  const fakes = await Promise.all(dists.map((webDist) => startFakeServer({ webDist })));
  for (const fake of fakes) fake.state.reset({ tickets: TICKETS + 200 });
  const executablePath = chromiumPath();
  if (!executablePath) throw new Error("Chromium is not on PATH");
  const browser = await chromium.launch({ executablePath, headless: true });
  const results: Result[][] = dists.map(() => []);
  try {
    for (let run = 0; run < runs; run += 1) {
      for (const [target, fake] of fakes.entries()) {
        const page = await longListPage(browser, fake, TICKETS);
        await page.addInitScript((expected) => {
          (window as unknown as { __expected: number }).__expected = expected;
          const marks = { answer: 0, first: 0, all: 0 };
          (window as unknown as { __marks: typeof marks }).__marks = marks;
          // The answer counts from when the list's fetch resolves, not from the navigation.
          const fetchOf = window.fetch.bind(window);
          window.fetch = async (input, init) => {
            const response = await fetchOf(input, init);
            const address = typeof input === "string" ? input : input instanceof URL ? input.href : input.url;
            if (new URL(address, location.href).pathname === "/api/v1/tickets" && marks.answer === 0) marks.answer = performance.now();
            return response;
          };
          new MutationObserver(() => {
            const count = document.querySelectorAll("[data-ticket-row]").length;
            if (count > 0 && marks.first === 0) marks.first = performance.now();
            if (count >= (window as unknown as { __expected: number }).__expected && marks.all === 0) marks.all = performance.now();
          }).observe(document, { childList: true, subtree: true });
        }, TICKETS);
        await page.goto("/?view=all&status=any");
        await page.waitForFunction(() => (window as unknown as { __marks: { all: number } }).__marks.all > 0, undefined, { timeout: 60_000 });
        const marks = await page.evaluate(() => (window as unknown as { __marks: { answer: number; first: number; all: number } }).__marks);
        const frames = await page.evaluate(async ([count, step]) => {
          const area = document.querySelector<HTMLElement>("[data-list-scroll]")!;
          const deltas: number[] = [];
          let last = performance.now();
          for (let i = 0; i < count; i += 1) {
            area.scrollTop = step * (i + 1);
            await new Promise<void>((resolve) => requestAnimationFrame(() => resolve()));
            const now = performance.now();
            deltas.push(now - last);
            last = now;
          }
          return deltas;
        }, [FRAMES, STEP] as const);
        const sorted = [...frames].sort((a, b) => a - b);
        results[target]!.push({ first: marks.first - marks.answer, all: marks.all - marks.answer, median: quantile(sorted, 0.5), p95: quantile(sorted, 0.95), max: sorted.at(-1)! });
        await page.context().close();
      }
    }
  } finally {
    await browser.close();
    await Promise.all(fakes.map((fake) => fake.close()));
  }
  const round = (n: number) => Math.round(n * 10) / 10;
  console.log(`inbox list, ${TICKETS} loaded tickets, ${FRAMES} scroll frames of ${STEP} px, viewport 1440x900`);
  const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]!;
  for (const [target, list] of results.entries()) {
    const name = dists.length > 1 ? `${dists[target]}: ` : "";
    for (const [i, r] of list.entries()) {
      console.log(
        `${name}run ${i + 1}: first row ${round(r.first)} ms, all rows ${round(r.all)} ms after the list's answer; ` +
          `frame time median ${round(r.median)} ms, p95 ${round(r.p95)} ms, max ${round(r.max)} ms`,
      );
    }
    const first = median(list.map((r) => r.first));
    const p95 = median(list.map((r) => r.p95));
    console.log(`${name}median of ${list.length} runs: first row ${round(first)} ms (budget 100 ms), frame-time p95 ${round(p95)} ms (budget 16.7 ms)`);
  }
}

await main();
