// The accessibility check of the browser suite: axe-core (WCAG 2.0 and 2.1, levels A and AA, and its
// best practices) on the page as it stands, at the desktop width and at a narrow window's width. Any
// serious or critical violation fails the test, naming the rule and the elements.
//
//   import { expectAccessible } from "./accessibility.js";
//   await expectAccessible(page);
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import type { Page } from "playwright-core";
import { expect } from "vitest";

/** The widths every screen is checked at: the desktop window and a narrow one. */
export const accessibilityWidths = [1440, 600] as const;

const tags = ["wcag2a", "wcag2aa", "wcag21a", "wcag21aa", "best-practice"];
const failingImpacts = new Set(["serious", "critical"]);

let axeSource: string | undefined;

function axeScript(): string {
  axeSource ??= readFileSync(createRequire(import.meta.url).resolve("axe-core/axe.min.js"), "utf8");
  return axeSource;
}

interface AxeNode {
  target: unknown[];
  failureSummary?: string;
}

interface AxeViolation {
  id: string;
  impact: string | null;
  help: string;
  nodes: AxeNode[];
}

export interface AccessibilityOptions {
  /** The widths to check at, in CSS pixels; the window keeps its height. */
  widths?: readonly number[];
  /** Selectors of parts to leave out (content that is not the application's own). */
  exclude?: readonly string[];
  /**
   * Brings the state back after each change of width, and after the window's own size returns: a
   * pop-up or panel that a change of layout closes. It opens the state only when it is not open.
   */
  open?: () => Promise<void>;
}

/** Waits until no finite animation or transition runs (toasts rising, pop-ups opening), so colours are final. */
async function settled(page: Page): Promise<void> {
  await page.waitForFunction(
    () =>
      document.getAnimations().every((animation) => {
        const iterations = animation.effect?.getTiming().iterations;
        return iterations === Infinity || animation.playState !== "running";
      }),
    undefined,
    { timeout: 15_000 },
  );
  // One full frame after the layout of the new width.
  await page.evaluate(() => new Promise<void>((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => resolve()))));
}

/** The serious and critical violations on the page as it is now. */
export async function accessibilityViolations(page: Page, exclude: readonly string[] = []): Promise<AxeViolation[]> {
  const loaded = await page.evaluate(() => typeof (window as unknown as { axe?: unknown }).axe === "object");
  // Evaluated through the debugging protocol, which the page's script policy does not govern.
  if (!loaded) await page.evaluate(axeScript());
  const violations = await page.evaluate(
    async ({ tags, exclude }) => {
      const axe = (window as unknown as { axe: { run: (context: unknown, options: unknown) => Promise<{ violations: AxeViolation[] }> } }).axe;
      const context = exclude.length > 0 ? { include: [document], exclude: exclude.map((selector) => [selector]) } : document;
      const result = await axe.run(context, { runOnly: { type: "tag", values: tags }, resultTypes: ["violations"] });
      return result.violations.map((v) => ({ id: v.id, impact: v.impact, help: v.help, nodes: v.nodes.map((n) => ({ target: n.target, failureSummary: n.failureSummary })) }));
    },
    { tags, exclude: [...exclude] },
  );
  return violations.filter((violation) => violation.impact !== null && failingImpacts.has(violation.impact));
}

function describe(width: number, violations: AxeViolation[]): string {
  return violations
    .map((v) => {
      const nodes = v.nodes.slice(0, 8).map((n) => `    ${n.target.map((part) => String(part).split(" > ").slice(-2).join(" > ")).join(" ")}${n.failureSummary ? `: ${n.failureSummary.replace(/\s+/g, " ")}` : ""}`);
      const more = v.nodes.length > 8 ? [`    … and ${v.nodes.length - 8} more`] : [];
      return [`  at ${width} px: ${v.id} (${v.impact}): ${v.help}; ${v.nodes.length} element(s)`, ...nodes, ...more].join("\n");
    })
    .join("\n");
}

/**
 * Runs axe-core on the page at each width (1440 and 600 px unless told) and fails on any serious or
 * critical violation. The window gets its former size back afterwards.
 */
export async function expectAccessible(page: Page, options: AccessibilityOptions = {}): Promise<void> {
  const before = page.viewportSize() ?? { width: 1280, height: 720 };
  const found: string[] = [];
  try {
    for (const width of options.widths ?? accessibilityWidths) {
      await page.setViewportSize({ width, height: before.height });
      await options.open?.();
      await settled(page);
      const violations = await accessibilityViolations(page, options.exclude);
      if (violations.length > 0) found.push(describe(width, violations));
    }
  } finally {
    await page.setViewportSize(before);
  }
  await options.open?.();
  expect(found, `serious or critical accessibility violations on ${page.url()}:\n${found.join("\n")}`).toEqual([]);
}
