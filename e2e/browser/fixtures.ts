// Fixtures of the browser suite: the fake server serving the web build (one per test file, its data
// seeded anew for every test), Debian's Chromium driven by playwright-core (one per test file), and a
// fresh page per test that fails the test on any content-security-policy violation, page error or
// failed load of one of the application's own files.
//
//   import { test, expect, signIn, screenBuilt } from "./fixtures.js";
//   describe.skipIf(!screenBuilt("/"))("inbox", () => {
//     test("lists tickets", async ({ page, fake }) => {
//       await signIn(page, fake, SEED_USERS.agent);
//       await openApp(page, "/");
//       ...
//     });
//   });
import { chromium, type Browser, type BrowserContext, type Page } from "playwright-core";
import { test as base, expect } from "vitest";
import { FakeClient } from "../fake-server/src/client.js";
import { SEED_PASSWORD } from "../fake-server/src/seed.js";
import { startFakeServer, type RunningFakeServer } from "../fake-server/src/serve.js";
import { chromiumPath, WEB_DIST, webBuildHasRoute } from "../lib/paths.js";

export { expect };

export interface Violation {
  kind: "csp" | "console" | "pageerror" | "load";
  text: string;
}

export interface BrowserFixtures {
  /** The fake server of this test file, reset before each test. */
  fake: RunningFakeServer;
  /** A client of the fake server's test-control routes and API (no session of its own). */
  control: FakeClient;
  browser: Browser;
  context: BrowserContext;
  /** A page on the fake server's origin (relative addresses work), in English. */
  page: Page;
  /** What went wrong in the page so far; the test fails when it is not empty at its end. */
  violations: Violation[];
}

const CSP_CONSOLE = /Content Security Policy|Refused to (load|execute|apply|connect|frame|create|run)/i;

/** Whether a screen's route is in the web build; tests of screens not built yet are skipped. */
export function screenBuilt(path: string): boolean {
  return webBuildHasRoute(path);
}

export const test = base.extend<BrowserFixtures>({
  fake: [
    async ({}, use) => {
      const server = await startFakeServer({ webDist: WEB_DIST });
      await use(server);
      await closeFakeServer(server);
    },
    { scope: "file" },
  ],
  browser: [
    async ({}, use) => {
      const browser = await launchBrowser();
      await use(browser);
      await closeBrowser(browser);
    },
    { scope: "file" },
  ],
  control: async ({ fake }, use) => {
    fake.state.reset();
    fake.updates.reset();
    await use(FakeClient.remote(fake.url));
  },
  violations: async ({}, use) => {
    await use([]);
  },
  context: async ({ browser, fake, control, violations }, use) => {
    void control; // the data is reset before the context exists
    const context = await browser.newContext({ baseURL: fake.url, locale: "en-US", timezoneId: "Europe/Berlin" });
    await context.addInitScript(() => {
      const w = window as unknown as { __cspViolations: string[] };
      w.__cspViolations = [];
      document.addEventListener("securitypolicyviolation", (e) => {
        const text = `${e.effectiveDirective} blocked ${e.blockedURI || "(inline)"} in ${e.sourceFile || "?"}:${e.lineNumber}`;
        w.__cspViolations.push(text);
        console.error(`[csp] ${text}`);
      });
    });
    context.on("page", (page) => watch(page, fake.url, violations));
    await use(context);
    if (!(await finishes(context.close(), TEARDOWN_MS))) throw new Error(`closing the browser context took more than ${TEARDOWN_MS / 1000} s`);
  },
  page: async ({ context, violations }, use) => {
    const page = await context.newPage();
    await use(page);
    // Violations that the page's own listener saw but the console did not carry.
    // Bounded: a page caught in a navigation that never commits must not hold the suite forever.
    const inPage = await Promise.race([
      page.evaluate(() => (window as unknown as { __cspViolations?: string[] }).__cspViolations ?? []),
      new Promise<string[]>((resolve) => setTimeout(() => resolve([]), 10_000).unref()),
    ]).catch(() => [] as string[]);
    for (const text of inPage) {
      if (!violations.some((v) => v.text.includes(text))) violations.push({ kind: "csp", text });
    }
    expect(violations, "content-security-policy violations, page errors or failed loads").toEqual([]);
  },
});

// Fixture teardowns run outside any test or hook timeout of the runner: each waits a bounded time,
// then ends what it waited for by force and fails, so a stuck close shows as a failure, not a hang.
const TEARDOWN_MS = 30_000;

/** Whether the promise settles (either way) within `ms`. */
export async function finishes(promise: Promise<unknown>, ms: number): Promise<boolean> {
  let timer: NodeJS.Timeout | undefined;
  const late = new Promise<false>((resolve) => (timer = setTimeout(() => resolve(false), ms)));
  try {
    return await Promise.race([promise.then(() => true, () => true), late]);
  } finally {
    clearTimeout(timer);
  }
}

const browserPids = new WeakMap<Browser, number>();

/** Debian's Chromium, headless, with the id of its main process kept in case closing it gets stuck. */
export async function launchBrowser(args: string[] = []): Promise<Browser> {
  const executablePath = chromiumPath();
  if (!executablePath) throw new Error("Chromium is not on PATH (Debian package chromium)");
  const browser = await chromium.launch({ executablePath, headless: true, args });
  try {
    const cdp = await browser.newBrowserCDPSession();
    const { processInfo } = (await cdp.send("SystemInfo.getProcessInfo")) as { processInfo: { type: string; id: number }[] };
    await cdp.detach();
    const main = processInfo.find((p) => p.type === "browser");
    if (main) browserPids.set(browser, main.id);
  } catch {
    // Without the id a stuck close still fails in time; only the processes stay behind.
  }
  return browser;
}

/** Closes the browser; when that does not finish in time, kills its process group and fails. */
export async function closeBrowser(browser: Browser): Promise<void> {
  if (await finishes(browser.close(), TEARDOWN_MS)) return;
  const pid = browserPids.get(browser);
  if (pid) {
    // Playwright starts the browser as the leader of its own process group.
    for (const target of [-pid, pid]) {
      try {
        process.kill(target, "SIGKILL");
      } catch {
        // already gone
      }
    }
  }
  throw new Error(`closing the browser took more than ${TEARDOWN_MS / 1000} s; its processes were killed`);
}

/** Closes the fake server, failing (instead of waiting on) a close that does not finish in time. */
export async function closeFakeServer(server: RunningFakeServer): Promise<void> {
  if (!(await finishes(server.close(), TEARDOWN_MS))) throw new Error(`closing the fake server took more than ${TEARDOWN_MS / 1000} s`);
}

function watch(page: Page, origin: string, violations: Violation[]): void {
  page.on("console", (msg) => {
    const text = msg.text();
    if (text.startsWith("[csp] ")) violations.push({ kind: "csp", text: text.slice(6) });
    else if (CSP_CONSOLE.test(text)) violations.push({ kind: "console", text });
  });
  page.on("pageerror", (err) => violations.push({ kind: "pageerror", text: String(err) }));
  // The application's own files (not API answers, whose errors the screens handle) must load.
  const own = (url: string) => url.startsWith(origin + "/") && !url.startsWith(origin + "/api/");
  // A load cut off by the page's own navigation (a sign-out's reload, say) is no missing file: a file
  // the server lacks still shows as its 404 answer below.
  page.on("requestfailed", (req) => {
    if (own(req.url()) && req.failure()?.errorText !== "net::ERR_ABORTED") violations.push({ kind: "load", text: `${req.url()}: ${req.failure()?.errorText ?? "failed"}` });
  });
  page.on("response", (res) => {
    if (own(res.url()) && res.status() >= 400) violations.push({ kind: "load", text: `${res.url()}: ${res.status()}` });
  });
}

/** Opens a path of the application and waits until the root element has rendered something. */
export async function openApp(page: Page, path = "/"): Promise<void> {
  await page.goto(path);
  await page.waitForFunction(() => (document.getElementById("root")?.childElementCount ?? 0) > 0);
}

/**
 * Signs the page's browser context in by e-mail and password (the session cookie), without going
 * through the sign-in screen. The page then reads the session and its CSRF token as usual.
 */
export async function signIn(page: Page, fake: RunningFakeServer, email: string, password = SEED_PASSWORD): Promise<void> {
  const res = await page.context().request.post(`${fake.url}/api/v1/auth/login`, { data: { email, password } });
  if (res.status() !== 200) throw new Error(`signing in ${email} failed: ${res.status()} ${await res.text()}`);
}

/** Fills the sign-in screen with an e-mail address and a password and sends it. */
export async function fillSignIn(page: Page, email: string, password = SEED_PASSWORD): Promise<void> {
  await page.getByLabel("Email").fill(email);
  await page.getByLabel("Password", { exact: true }).fill(password);
  await page.getByRole("button", { name: "Sign in", exact: true }).click();
}

export interface LoggedRequest {
  seq: number;
  method: string;
  path: string;
  query: string;
  status: number;
  headers: Record<string, string>;
  body: string;
  auth: "none" | "cookie" | "bearer";
  user: string | null;
}

/** The requests the fake server received, optionally under a path prefix. */
export async function requests(control: FakeClient, prefix = "/api/v1"): Promise<LoggedRequest[]> {
  return (await control.get(`/__test/requests?path=${encodeURIComponent(prefix)}`)).body.requests as LoggedRequest[];
}
