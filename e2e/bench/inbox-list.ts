// Benchmark: the inbox list with 2,000 loaded tickets in Debian's Chromium. Reports the time from
// the ticket list's answer (the moment its fetch resolves in the page) to the first row and to all
// rows, and the frame times while the list scrolls. Budgets: first row 100 ms, frame-time p95 16.7 ms.
//
// The scroll starts once the list has settled: every row drawn, the scroll area no longer busy and two
// frames shown since. (The last rows appear inside the final drawing step, before that step's own
// style, layout and paint; scrolling at that moment measured the drawing, not the scroll.) Each frame
// sets the scroll position from a frame callback and waits for the next one, so a frame counts the
// main thread's whole work for that position: stricter than a wheel scroll, which the compositor can
// keep moving while the page is still busy.
//
// Before the scroll, the same loop runs without moving the list: its p95 is what the timing itself
// reads on this machine with nothing to draw (frame callbacks run a little after the frame begins, so a
// list that keeps up with the display still reads somewhat above 16.7 ms); set the scroll's figures
// beside it. The share of the scroll's frames that missed a display refresh (longer than one and a
// half times the standing-still median) does not move with that jitter.
//
// The frame intervals cannot read below the timing's floor; a third pass, further down, runs the same
// loop under a trace and reports what each frame cost the page's main thread (style, layout, paint
// and handing the frame to the compositor), which is what a frame must fit into one display refresh.
//
// A second pass scrolls on from there as a person would: a wheel scroll gesture at the same speed
// through the browser's input path (the compositor scrolls, the page draws what comes into view), and
// counts the frames the browser presents, from a trace: the time between presented frames, and the
// frames that showed an area not yet drawn.
//
//   npm --prefix web run build && npx tsx bench/inbox-list.ts [runs]
//
// With COMPARE_WEB_DIST naming a second build (say, a copy of web/dist from before a change), the
// runs alternate between the two builds in the same browser, and the medians of each are reported.
import { chromium } from "playwright-core";
import { startFakeServer } from "../fake-server/src/serve.js";
import { longListPage } from "./long-list.js";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import type { Browser, Page } from "playwright-core";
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
  /** The p95 of the frame loop while the list stands still. */
  idleP95: number;
  median: number;
  p95: number;
  max: number;
  /** Frames longer than one 60 Hz frame (with a millisecond's slack for timer rounding). */
  over: number;
  /** The median of the frame loop while the list stands still: one display refresh as the timing reads it. */
  idleMedian: number;
  /**
   * The share of the scroll's frames that missed a display refresh: longer than one and a half times
   * the standing-still median. Unlike the p95, it does not move with the timing's own jitter.
   */
  missed: number;
  /**
   * The wheel pass: presented frames' p95 and longest interval, intervals that missed a display
   * refresh (longer than one and a half frames), and frames with an area not yet drawn.
   */
  wheelP95: number;
  wheelMax: number;
  wheelLate: number;
  wheelMissing: number;
  /** The third pass: the main thread's work per frame, median and p95, from a trace. */
  workMedian: number;
  workP95: number;
}

interface TraceEvent {
  name: string;
  ph: string;
  ts: number;
  dur?: number;
  pid: number;
  tid: number;
  args?: { name?: string; frame_reporter?: { scroll_state?: string; has_missing_content?: boolean } };
}

interface Trace {
  events: TraceEvent[];
  /** The name of the thread an event ran on ("CrRendererMain", "Compositor", …). */
  threadOf(event: TraceEvent): string | undefined;
}

/** Runs `action` under a trace of `categories` and returns the trace's events. */
async function traced(browser: Browser, page: Page, categories: string[], action: () => Promise<unknown>): Promise<Trace> {
  const directory = mkdtempSync(join(tmpdir(), "inbox-bench-"));
  const path = join(directory, "trace.json");
  try {
    await browser.startTracing(page, { path, categories });
    await action();
    await browser.stopTracing();
    const events = (JSON.parse(readFileSync(path, "utf8")) as { traceEvents: TraceEvent[] }).traceEvents;
    const threads = new Map<string, string>();
    for (const e of events) if (e.ph === "M" && e.name === "thread_name" && e.args?.name) threads.set(`${e.pid}:${e.tid}`, e.args.name);
    return { events, threadOf: (e) => threads.get(`${e.pid}:${e.tid}`) };
  } finally {
    rmSync(directory, { recursive: true, force: true });
  }
}

/**
 * `count` frames of the scripted scroll: each frame callback sets the scroll position `step` pixels on
 * from `from` (`step` 0: leaves it) and waits for the next one. Returns the time between the frames.
 */
function scrollFrames(page: Page, count: number, step: number, from = 0): Promise<number[]> {
  return page.evaluate(
    async ([count, step, from]) => {
      const area = document.querySelector<HTMLElement>("[data-list-scroll]")!;
      const deltas: number[] = [];
      let last = performance.now();
      for (let i = 0; i < count; i += 1) {
        if (step > 0) area.scrollTop = from + step * (i + 1);
        await new Promise<void>((resolve) => requestAnimationFrame(() => resolve()));
        const now = performance.now();
        deltas.push(now - last);
        last = now;
      }
      return deltas;
    },
    [count, step, from] as const,
  );
}

/**
 * Scrolls the list by `distance` pixels with a wheel gesture at `speed` pixels a second and returns the
 * intervals between the frames presented meanwhile and how many of them had content missing.
 */
async function wheelPass(browser: Browser, page: Page, distance: number, speed: number): Promise<{ intervals: number[]; missing: number }> {
  const box = await page.locator("[data-list-scroll]").boundingBox();
  if (!box) throw new Error("the scroll area is not shown");
  const cdp = await page.context().newCDPSession(page);
  try {
    const { events, threadOf } = await traced(browser, page, ["cc", "benchmark", "disabled-by-default-devtools.timeline.frame"], () =>
      cdp.send("Input.synthesizeScrollGesture", {
        x: Math.round(box.x + box.width / 2),
        y: Math.round(box.y + box.height / 2),
        yDistance: -distance,
        speed,
        gestureSourceType: "mouse",
        preventFling: true,
      }),
    );
    // The frames of the scroll: those the page's compositor reports while a scroll is under way.
    const scrolling = events.filter((e) => e.name === "PipelineReporter" && e.ph === "b" && (e.args?.frame_reporter?.scroll_state ?? "SCROLL_NONE") !== "SCROLL_NONE");
    if (scrolling.length === 0) throw new Error("the trace shows no scrolled frame");
    const pid = scrolling[0]!.pid;
    const from = Math.min(...scrolling.map((e) => e.ts));
    const until = Math.max(...scrolling.map((e) => e.ts));
    const drawn = events
      .filter((e) => e.name === "DrawFrame" && e.pid === pid && threadOf(e) === "Compositor" && e.ts >= from && e.ts <= until)
      .map((e) => e.ts / 1000)
      .sort((a, b) => a - b);
    const intervals = drawn.slice(1).map((at, i) => at - drawn[i]!);
    const missing = scrolling.filter((e) => e.args?.frame_reporter?.has_missing_content === true).length;
    return { intervals, missing };
  } finally {
    await cdp.detach();
  }
}

/**
 * Runs `frames` frames of the scripted scroll from `from` under a trace and returns the main thread's
 * work for each frame of the page: the length of each main-frame update on the page's main thread.
 */
async function tracedPass(browser: Browser, page: Page, from: number, frames: number, step: number): Promise<number[]> {
  const { events, threadOf } = await traced(browser, page, ["cc", "devtools.timeline"], () => scrollFrames(page, frames, step, from));
  const main = events.filter((e) => threadOf(e) === "CrRendererMain");
  // The page's renderer is the one that laid out the list; others (if any) are left out.
  const layouts = new Map<number, number>();
  for (const e of main) if (e.name === "Layout") layouts.set(e.pid, (layouts.get(e.pid) ?? 0) + 1);
  const pid = [...layouts].sort((a, b) => b[1] - a[1])[0]?.[0];
  const work = main.filter((e) => e.name === "ProxyMain::BeginMainFrame" && e.ph === "X" && e.pid === pid).map((e) => (e.dur ?? 0) / 1000);
  if (work.length < frames / 2) throw new Error(`the trace shows ${work.length} frames of ${frames}`);
  return work;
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
        await page.waitForFunction(() => document.querySelector("[data-list-scroll]")?.getAttribute("aria-busy") === "false", undefined, { timeout: 60_000 });
        await page.evaluate(() => new Promise<void>((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => resolve()))));
        const marks = await page.evaluate(() => (window as unknown as { __marks: { answer: number; first: number; all: number } }).__marks);
        const idle = [...(await scrollFrames(page, FRAMES, 0))].sort((a, b) => a - b);
        const frames = await scrollFrames(page, FRAMES, STEP);
        const sorted = [...frames].sort((a, b) => a - b);
        const idleMedian = quantile(idle, 0.5);
        // The wheel pass goes on below, over rows that have not been in view yet.
        await page.evaluate(() => new Promise<void>((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => resolve()))));
        const wheel = await wheelPass(browser, page, FRAMES * STEP, STEP * 60);
        const wheelSorted = [...wheel.intervals].sort((a, b) => a - b);
        // The traced pass goes on below the wheel's rows, over rows not yet in view.
        const scrolled = await page.evaluate(() => document.querySelector<HTMLElement>("[data-list-scroll]")!.scrollTop);
        const work = (await tracedPass(browser, page, scrolled, FRAMES, STEP)).sort((a, b) => a - b);
        results[target]!.push({
          first: marks.first - marks.answer,
          all: marks.all - marks.answer,
          idleP95: quantile(idle, 0.95),
          median: quantile(sorted, 0.5),
          p95: quantile(sorted, 0.95),
          max: sorted.at(-1)!,
          over: frames.filter((frame) => frame > 17.7).length,
          idleMedian,
          missed: frames.filter((frame) => frame > 1.5 * idleMedian).length / frames.length,
          wheelP95: quantile(wheelSorted, 0.95),
          wheelMax: wheelSorted.at(-1)!,
          wheelLate: wheel.intervals.filter((interval) => interval > 25).length,
          wheelMissing: wheel.missing,
          workMedian: quantile(work, 0.5),
          workP95: quantile(work, 0.95),
        });
        await page.context().close();
      }
    }
  } finally {
    await browser.close();
    await Promise.all(fakes.map((fake) => fake.close()));
  }
  const round = (n: number) => Math.round(n * 10) / 10;
  const percent = (share: number) => `${round(share * 100)} %`;
  console.log(`inbox list, ${TICKETS} loaded tickets, ${FRAMES} scroll frames of ${STEP} px, viewport 1440x900`);
  const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]!;
  for (const [target, list] of results.entries()) {
    const name = dists.length > 1 ? `${dists[target]}: ` : "";
    for (const [i, r] of list.entries()) {
      console.log(
        `${name}run ${i + 1}: first row ${round(r.first)} ms, all rows ${round(r.all)} ms after the list's answer; ` +
          `frame time median ${round(r.median)} ms, p95 ${round(r.p95)} ms (standing still ${round(r.idleP95)} ms), max ${round(r.max)} ms, ${r.over} of ${FRAMES} frames over 16.7 ms, ` +
          `${percent(r.missed)} missed a refresh (over 1.5 × the standing-still median ${round(r.idleMedian)} ms); ` +
          `wheel: presented frames p95 ${round(r.wheelP95)} ms, max ${round(r.wheelMax)} ms, ${r.wheelLate} late, ${r.wheelMissing} with content missing; ` +
          `main thread per frame median ${round(r.workMedian)} ms, p95 ${round(r.workP95)} ms`,
      );
    }
    const first = median(list.map((r) => r.first));
    const all = median(list.map((r) => r.all));
    const p95 = median(list.map((r) => r.p95));
    const idleP95 = median(list.map((r) => r.idleP95));
    const max = median(list.map((r) => r.max));
    const over = median(list.map((r) => r.over));
    const missed = median(list.map((r) => r.missed));
    const wheelP95 = median(list.map((r) => r.wheelP95));
    const wheelMax = median(list.map((r) => r.wheelMax));
    const wheelLate = median(list.map((r) => r.wheelLate));
    const wheelMissing = median(list.map((r) => r.wheelMissing));
    const workMedian = median(list.map((r) => r.workMedian));
    const workP95 = median(list.map((r) => r.workP95));
    console.log(
      `${name}median of ${list.length} runs: first row ${round(first)} ms (budget 100 ms), all rows ${round(all)} ms, ` +
        `frame-time p95 ${round(p95)} ms (budget 16.7 ms; standing still ${round(idleP95)} ms), max ${round(max)} ms, ${over} frames over 16.7 ms, ${percent(missed)} missed a refresh; ` +
        `wheel: presented frames p95 ${round(wheelP95)} ms (budget 16.7 ms), max ${round(wheelMax)} ms, ${wheelLate} late, ${wheelMissing} with content missing; ` +
        `main thread per frame median ${round(workMedian)} ms, p95 ${round(workP95)} ms (budget 16.7 ms)`,
    );
  }
}

await main();
