import { chromium } from "playwright-core";
import { startFakeServer } from "../fake-server/src/serve.js";
import { longListPage } from "./long-list.js";
import { chromiumPath, WEB_DIST } from "../lib/paths.js";
import { readFileSync } from "node:fs";
const TICKETS = Number(process.env.BENCH_TICKETS ?? "2000");
const fake = await startFakeServer({ webDist: process.env.DIST ?? WEB_DIST });
fake.state.reset({ tickets: TICKETS + 200 });
const browser = await chromium.launch({ executablePath: chromiumPath()!, headless: true });
const page = await longListPage(browser, fake, TICKETS);
await page.addInitScript(() => {
  const marks = { answer: 0, first: 0 };
  (window as any).__marks = marks;
  const fetchOf = window.fetch.bind(window);
  window.fetch = async (input, init) => {
    const response = await fetchOf(input, init);
    const address = typeof input === "string" ? input : input instanceof URL ? input.href : input.url;
    if (new URL(address, location.href).pathname === "/api/v1/tickets" && marks.answer === 0) { marks.answer = performance.now(); console.timeStamp("ANSWER"); }
    return response;
  };
  new MutationObserver(() => {
    if (marks.first === 0 && document.querySelector("[data-ticket-row]")) { marks.first = performance.now(); (marks as any).count = document.querySelectorAll("[data-ticket-row]").length; console.timeStamp("FIRST"); }
  }).observe(document, { childList: true, subtree: true });
});
await browser.startTracing(page, { path: "/tmp/perfwork/first.json", categories: ["devtools.timeline", "disabled-by-default-devtools.timeline", "blink.console", "v8.execute", "disabled-by-default-v8.cpu_profiler"] });
await page.goto("/?view=all&status=any");
await page.waitForFunction(() => (window as any).__marks.first > 0, undefined, { timeout: 60000 });
await page.waitForTimeout(300);
await browser.stopTracing();
console.log(await page.evaluate(() => { const m = (window as any).__marks; return [m.first - m.answer, m.count, document.querySelector("[data-list-scroll]")?.clientHeight]; }));
const trace = JSON.parse(readFileSync("/tmp/perfwork/first.json", "utf8"));
const events = (trace.traceEvents ?? trace) as Array<any>;
const stamp = (n: string) => events.find((e) => e.name === "TimeStamp" && e.args?.data?.message === n)?.ts;
const a = stamp("ANSWER"), f = stamp("FIRST");
const main = events.find((e) => e.name === "TimeStamp")?.tid;
console.log("window us", f - a);
const sums = new Map<string, number>();
for (const e of events) if (e.ph === "X" && e.dur && e.tid === main && e.ts >= a && e.ts <= f) sums.set(e.name, (sums.get(e.name) ?? 0) + e.dur);
console.log([...sums.entries()].sort((x, y) => y[1] - x[1]).slice(0, 25).map(([n, d]) => `${(d / 1000).toFixed(1)} ms ${n}`).join("\n"));
// top-level tasks in the window
const tasks = events.filter((e) => e.ph === "X" && e.tid === main && e.name === "RunTask" && e.ts + e.dur >= a && e.ts <= f).map((e) => `${((e.ts - a) / 1000).toFixed(1)}+${(e.dur / 1000).toFixed(1)}`);
console.log(tasks.join(" "));
// cpu profile self time by function in window
const nodes = new Map<number, any>(); const samples: Array<[number, number]> = [];
for (const e of events) {
  if (e.name === "ProfileChunk" && e.args?.data?.cpuProfile) {
    const cp = e.args.data.cpuProfile; for (const n of cp.nodes ?? []) nodes.set(n.id, n);
    let t = e.args.data.timeDeltas ? 0 : 0;
    (cp.samples ?? []).forEach((s: number, i: number) => { samples.push([s, e.args.data.timeDeltas[i]]); });
  }
  if (e.name === "Profile") (globalThis as any).__start = e.args.data.startTime;
}
let t = (globalThis as any).__start; const self = new Map<string, number>();
for (const [s, d] of samples) { t += d; if (t >= a && t <= f) { const n = nodes.get(s); const k = `${n?.callFrame?.functionName || "(anon)"} ${String(n?.callFrame?.url ?? "").split("/").pop()}:${n?.callFrame?.lineNumber}`; self.set(k, (self.get(k) ?? 0) + d); } }
console.log([...self.entries()].sort((x, y) => y[1] - x[1]).slice(0, 30).map(([n, d]) => `${(d / 1000).toFixed(1)} ms ${n}`).join("\n"));
await browser.close(); await fake.close();
