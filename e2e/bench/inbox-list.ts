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
// Frame time is read from the browser's own frame reports (a trace of the scroll): each frame the
// display showed with the page's update for it, and how many display refreshes passed since the one
// before, times the refresh period. A frame that keeps up takes one refresh (16.7 ms at 60 Hz); one
// that the page's main thread made late takes two or more. The intervals between the frame callbacks
// are reported beside it, with the same loop standing still: callbacks run a little after the frame
// begins, by a varying amount, so those intervals read above 16.7 ms even with nothing to draw.
//
// A third pass, further down, runs the same loop under a fuller trace and also reports what each
// frame cost the page's main thread (style, layout, paint and handing the frame to the compositor).
//
// A second pass scrolls on from there as a person would: a wheel scroll gesture at the same speed
// through the browser's input path (the compositor scrolls, the page draws what comes into view), and
// counts the refreshes between the frames the browser presents, and the frames that showed an area
// not yet drawn.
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
  /** The scripted scroll's frames, from the browser's frame reports. */
  frames: Frames;
  /** The p95 of the intervals between the scroll's frame callbacks, and of the same loop standing still. */
  callbackP95: number;
  idleP95: number;
  /** The wheel pass's presented frames, and how many showed an area not yet drawn. */
  wheel: Frames;
  wheelMissing: number;
  /** The third pass, further down: its frames, and the main thread's work per frame (median and p95). */
  deep: Frames;
  workMedian: number;
  workP95: number;
}

/** Frame times in refreshes of the display, as the browser reports its frames. */
interface Frames {
  /** Milliseconds per refresh. */
  period: number;
  /** Per presented frame, the refreshes since the frame before. */
  refreshes: number[];
}

interface FrameReport {
  frame_sequence?: number;
  state?: string;
  scroll_state?: string;
  has_main_animation?: boolean;
  has_missing_content?: boolean;
}

interface TraceEvent {
  name: string;
  ph: string;
  ts: number;
  id?: string;
  id2?: { local?: string };
  dur?: number;
  pid: number;
  tid: number;
  args?: { name?: string; frame_reporter?: FrameReport };
}

interface Trace {
  events: TraceEvent[];
  /** The name of the thread an event ran on ("CrRendererMain", "Compositor", …). */
  threadOf(event: TraceEvent): string | undefined;
}

/** The browser's report of each frame: one per begun frame and outcome (PipelineReporter). */
const frameCategories = ["cc", "benchmark", "disabled-by-default-devtools.timeline.frame"];

/**
 * The display frames that showed a frame of `events` passing `shown`, in refreshes since the one
 * before. Each frame report begins when its frame does, names it by its sequence number (which counts
 * the display's refreshes) and ends when the frame is presented; reports that end together were shown
 * in one display frame. The presentation times, rounded to whole refreshes, are the frame times. Only
 * the page's renderer counts: the process with the most such frames.
 */
function presented(events: TraceEvent[], shown: (report: FrameReport) => boolean): Frames {
  const open = new Map<string, TraceEvent>();
  const byProcess = new Map<number, { sequence: number; begun: number; shown: number }[]>();
  for (const e of events.filter((e) => e.name === "PipelineReporter").sort((x, y) => x.ts - y.ts)) {
    const key = `${e.pid}:${e.tid}:${e.id2?.local ?? e.id}`;
    if (e.ph === "b") open.set(key, e);
    if (e.ph !== "e") continue;
    const begin = open.get(key);
    open.delete(key);
    const report = begin?.args?.frame_reporter;
    if (report?.frame_sequence === undefined || !shown(report)) continue;
    const frames = byProcess.get(e.pid) ?? [];
    frames.push({ sequence: report.frame_sequence, begun: begin!.ts / 1000, shown: e.ts / 1000 });
    byProcess.set(e.pid, frames);
  }
  const frames = [...byProcess.values()].sort((x, y) => y.length - x.length)[0] ?? [];
  if (frames.length < 2) throw new Error("the trace shows fewer than two presented frames");
  const bySequence = [...frames].sort((x, y) => x.sequence - y.sequence);
  const first = bySequence[0]!;
  const last = bySequence.at(-1)!;
  const period = (last.begun - first.begun) / (last.sequence - first.sequence);
  const display: number[] = [];
  for (const at of frames.map((frame) => frame.shown).sort((x, y) => x - y)) if (display.length === 0 || at - display.at(-1)! > period / 4) display.push(at);
  const refreshes = display.slice(1).map((at, i) => Math.round((at - display[i]!) / period));
  return { period, refreshes };
}

/** The page's renderer: the process that laid out the list. */
function pageProcess(trace: Trace): number | undefined {
  const layouts = new Map<number, number>();
  for (const e of trace.events) if (e.name === "Layout" && trace.threadOf(e) === "CrRendererMain") layouts.set(e.pid, (layouts.get(e.pid) ?? 0) + 1);
  return [...layouts].sort((x, y) => y[1] - x[1])[0]?.[0];
}

/** The frames that showed the scripted scroll's updates: begun for a frame callback and presented whole. */
function scriptedFrames(trace: Trace): Frames {
  return presented(trace.events, (report) => report.state === "STATE_PRESENTED_ALL" && report.has_main_animation === true);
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
 * frames presented meanwhile and how many of them had content missing.
 */
async function wheelPass(browser: Browser, page: Page, distance: number, speed: number): Promise<{ frames: Frames; missing: number }> {
  const box = await page.locator("[data-list-scroll]").boundingBox();
  if (!box) throw new Error("the scroll area is not shown");
  const cdp = await page.context().newCDPSession(page);
  try {
    const { events } = await traced(browser, page, frameCategories, () =>
      cdp.send("Input.synthesizeScrollGesture", {
        x: Math.round(box.x + box.width / 2),
        y: Math.round(box.y + box.height / 2),
        yDistance: -distance,
        speed,
        gestureSourceType: "mouse",
        preventFling: true,
      }),
    );
    // The frames of the scroll: those the page's compositor reports while a scroll is under way,
    // presented whole or with the compositor's part only (the page's update for them came later).
    const scrolled = (report: FrameReport | undefined) => (report?.scroll_state ?? "SCROLL_NONE") !== "SCROLL_NONE";
    const frames = presented(events, (report) => scrolled(report) && (report.state === "STATE_PRESENTED_ALL" || report.state === "STATE_PRESENTED_PARTIAL"));
    // Only the page's renderer scrolls.
    const missing = events.filter((e) => e.name === "PipelineReporter" && e.ph === "b" && scrolled(e.args?.frame_reporter) && e.args?.frame_reporter?.has_missing_content === true).length;
    return { frames, missing };
  } finally {
    await cdp.detach();
  }
}

/**
 * Runs `frames` frames of the scripted scroll from `from` under a trace and returns the frames
 * presented and the main thread's work for each frame of the page: the length of each main-frame
 * update on the page's main thread.
 */
async function tracedPass(browser: Browser, page: Page, from: number, frames: number, step: number): Promise<{ frames: Frames; work: number[] }> {
  const trace = await traced(browser, page, [...frameCategories, "devtools.timeline"], () => scrollFrames(page, frames, step, from));
  const pid = pageProcess(trace);
  const work = trace.events
    .filter((e) => e.name === "ProxyMain::BeginMainFrame" && e.ph === "X" && e.pid === pid && trace.threadOf(e) === "CrRendererMain")
    .map((e) => (e.dur ?? 0) / 1000);
  if (work.length < frames / 2) throw new Error(`the trace shows ${work.length} frames of ${frames}`);
  return { frames: scriptedFrames(trace), work };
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
        let callbacks: number[] = [];
        const scroll = scriptedFrames(await traced(browser, page, frameCategories, async () => (callbacks = await scrollFrames(page, FRAMES, STEP))));
        // The wheel pass goes on below, over rows that have not been in view yet.
        await page.evaluate(() => new Promise<void>((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => resolve()))));
        const wheel = await wheelPass(browser, page, FRAMES * STEP, STEP * 60);
        // The traced pass goes on below the wheel's rows, over rows not yet in view.
        const scrolled = await page.evaluate(() => document.querySelector<HTMLElement>("[data-list-scroll]")!.scrollTop);
        const deep = await tracedPass(browser, page, scrolled, FRAMES, STEP);
        const work = [...deep.work].sort((a, b) => a - b);
        results[target]!.push({
          first: marks.first - marks.answer,
          all: marks.all - marks.answer,
          frames: scroll,
          callbackP95: quantile([...callbacks].sort((a, b) => a - b), 0.95),
          idleP95: quantile(idle, 0.95),
          wheel: wheel.frames,
          wheelMissing: wheel.missing,
          deep: deep.frames,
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
  const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]!;
  /** A pass's frames: p95 and longest in milliseconds, and how many took more than one refresh. */
  const frameTimes = (frames: Frames) => {
    const sorted = [...frames.refreshes].sort((a, b) => a - b);
    return { p95: quantile(sorted, 0.95) * frames.period, max: sorted.at(-1)! * frames.period, late: sorted.filter((n) => n > 1).length, count: sorted.length };
  };
  const describe = (frames: Frames) => {
    const f = frameTimes(frames);
    return `p95 ${round(f.p95)} ms, max ${round(f.max)} ms, ${f.late} of ${f.count} frames over one refresh of ${round(frames.period)} ms`;
  };
  console.log(`inbox list, ${TICKETS} loaded tickets, ${FRAMES} scroll frames of ${STEP} px, viewport 1440x900`);
  for (const [target, list] of results.entries()) {
    const name = dists.length > 1 ? `${dists[target]}: ` : "";
    for (const [i, r] of list.entries()) {
      console.log(
        `${name}run ${i + 1}: first row ${round(r.first)} ms, all rows ${round(r.all)} ms after the list's answer; ` +
          `frame time ${describe(r.frames)}; frame callbacks p95 ${round(r.callbackP95)} ms (standing still ${round(r.idleP95)} ms); ` +
          `wheel: ${describe(r.wheel)}, ${r.wheelMissing} with content missing; ` +
          `further down: ${describe(r.deep)}, main thread per frame median ${round(r.workMedian)} ms, p95 ${round(r.workP95)} ms`,
      );
    }
    const of = (pick: (r: Result) => number) => round(median(list.map(pick)));
    console.log(
      `${name}median of ${list.length} runs: first row ${of((r) => r.first)} ms (budget 100 ms), all rows ${of((r) => r.all)} ms; ` +
        `frame-time p95 ${of((r) => frameTimes(r.frames).p95)} ms (budget 16.7 ms), max ${of((r) => frameTimes(r.frames).max)} ms, ${of((r) => frameTimes(r.frames).late)} frames over one refresh; ` +
        `frame callbacks p95 ${of((r) => r.callbackP95)} ms (standing still ${of((r) => r.idleP95)} ms); ` +
        `wheel: frame-time p95 ${of((r) => frameTimes(r.wheel).p95)} ms, ${of((r) => frameTimes(r.wheel).late)} frames over one refresh, ${of((r) => r.wheelMissing)} with content missing; ` +
        `further down: frame-time p95 ${of((r) => frameTimes(r.deep).p95)} ms, ${of((r) => frameTimes(r.deep).late)} frames over one refresh, ` +
        `main thread per frame median ${of((r) => r.workMedian)} ms, p95 ${of((r) => r.workP95)} ms`,
    );
  }
}

await main();
