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
await page.goto("/?view=all&status=any");
await page.waitForFunction((n) => document.querySelectorAll("[data-ticket-row]").length >= n, TICKETS, { timeout: 60000 });
await page.waitForTimeout(1000);
await browser.startTracing(page, { path: "/tmp/perfwork/trace.json", categories: ["devtools.timeline", "disabled-by-default-devtools.timeline", "blink", "cc", "viz"] });
const frames = await page.evaluate(async () => {
  const area = document.querySelector<HTMLElement>("[data-list-scroll]")!;
  const d: number[] = []; let last = performance.now();
  for (let i = 0; i < 240; i++) { area.scrollTop = 60 * (i + 1); await new Promise<void>((r) => requestAnimationFrame(() => r())); const n = performance.now(); d.push(n - last); last = n; }
  return d;
});
await browser.stopTracing();
const sorted = [...frames].sort((a, b) => a - b);
console.log("p50", sorted[120], "p95", sorted[228]);
const trace = JSON.parse(readFileSync("/tmp/perfwork/trace.json", "utf8"));
const events = (trace.traceEvents ?? trace) as Array<{ name: string; dur?: number; ph: string; tid: number }>;
const sums = new Map<string, number>();
for (const e of events) if (e.ph === "X" && e.dur) sums.set(e.name, (sums.get(e.name) ?? 0) + e.dur);
console.log([...sums.entries()].sort((a, b) => b[1] - a[1]).slice(0, 40).map(([n, d]) => `${(d / 1000).toFixed(1)} ms ${n}`).join("\n"));
await browser.close(); await fake.close();
