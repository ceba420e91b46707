// The real desktop program under WebKitWebDriver: the driver on a free loopback port inside the
// private desktop, one session whose browser is the program (automation on), and small helpers
// that run script in the main window's page and call the shell's commands through its bridge.
import WebDriver, { type Client } from "webdriver";
import { readFileSync } from "node:fs";
import { basename } from "node:path";
import { freePort, start, stop, tree, until, type Started } from "../lib/processes.js";
import type { DesktopEnvironment } from "./environment.js";

/** How the page saw one call of a shell command: resolved with a value, or rejected with a reason. */
export interface CallOutcome {
  ok: boolean;
  value: unknown;
}

export interface Program {
  client: Client;
  driver: Started;
  /** Runs an asynchronous script in the page; `done` is its last argument. */
  run<T = unknown>(script: string, ...args: unknown[]): Promise<T>;
  /** Calls a command through the page bridge and records the outcome in `answers`. */
  call(command: string, args?: Record<string, unknown>): Promise<CallOutcome>;
  /** Every command outcome that `call` has seen, in order, with the command's name. */
  answers: { command: string; outcome: CallOutcome }[];
  /** The page's address. */
  location(): Promise<string>;
  /** Waits until the page's address has this path (and the page has rendered). */
  waitForPath(path: string, ms?: number): Promise<string>;
  /** Clicks the first element that matches a CSS selector, as a person would. */
  click(selector: string): Promise<void>;
  /** Clicks the first element of a role and accessible name (a button or menu item by its text). */
  clickByText(selector: string, text: string | RegExp): Promise<void>;
  /** Types into the first element that matches a CSS selector, replacing what it holds. */
  type(selector: string, text: string): Promise<void>;
  close(): Promise<void>;
}

async function driverUp(url: string): Promise<boolean> {
  try {
    const res = await fetch(`${url}/status`, { signal: AbortSignal.timeout(2000) });
    const body = (await res.json()) as { value?: { ready?: boolean } };
    return res.ok && body.value?.ready !== false;
  } catch {
    return false;
  }
}

export async function startProgram(desktop: DesktopEnvironment, binary: string, driverBinary: string): Promise<Program> {
  const port = await freePort();
  const env = { ...desktop.env, CORVANE_AUTOMATION: "1" };
  const driver = start("WebKitWebDriver", driverBinary, [`--port=${port}`], { env });
  const url = `http://127.0.0.1:${port}`;
  try {
    await until("WebKitWebDriver", () => driverUp(url), 20_000);
  } catch (e) {
    const text = driver.output();
    await stop(driver);
    throw new Error(`${(e as Error).message}: ${text}`);
  }

  let client: Client;
  try {
    client = await WebDriver.newSession({
      hostname: "127.0.0.1",
      port,
      path: "/",
      logLevel: "silent",
      connectionRetryCount: 0,
      connectionRetryTimeout: 60_000,
      capabilities: {
        "webkitgtk:browserOptions": { binary, args: [] },
        // Plain WebDriver: the program's web view has no BiDi.
        "wdio:enforceWebDriverClassic": true,
      } as WebdriverIO.Capabilities,
    });
  } catch (e) {
    const text = driver.output();
    await stop(driver);
    throw new Error(`the program did not start under WebKitWebDriver: ${(e as Error).message}\n${text}`);
  }
  await client.setTimeouts(undefined, undefined, 20_000);

  const programRuns = () =>
    tree(driver.pid).some((pid) => {
      try {
        return readFileSync(`/proc/${pid}/comm`, "utf8").trim() === basename(binary).slice(0, 15);
      } catch {
        return false;
      }
    });

  let ended: Error | null = null;
  const run = async <T>(script: string, ...args: unknown[]): Promise<T> => {
    if (ended) throw ended;
    try {
      return (await client.executeAsyncScript(script, args as (string | number | boolean | object | null)[])) as T;
    } catch (e) {
      // A program that ended under the driver leaves only a vague WebDriver error: say so, with its last words.
      if (!programRuns()) {
        ended = new Error(`the program has ended (${(e as Error).message}); its output:\n${driver.output().slice(-2000)}`);
        throw ended;
      }
      throw e;
    }
  };

  const answers: Program["answers"] = [];
  const call = async (command: string, args: Record<string, unknown> = {}): Promise<CallOutcome> => {
    // Answers come back as JSON text so that nothing of them is lost on the way through WebDriver.
    const text = await run<string>(
      `const done = arguments[arguments.length - 1];
       const [command, args] = arguments;
       const shell = globalThis.__CORVANE_SHELL__;
       if (!shell) { done(JSON.stringify({ ok: false, value: "no bridge in this page" })); return; }
       shell.invoke(command, args).then(
         (value) => done(JSON.stringify({ ok: true, value: value === undefined ? null : value })),
         (value) => done(JSON.stringify({ ok: false, value })));`,
      command,
      args,
    );
    const outcome = JSON.parse(text) as CallOutcome;
    answers.push({ command, outcome });
    return outcome;
  };

  const location = () => run<string>(`arguments[arguments.length - 1](location.href)`);

  const waitForPath = (path: string, ms = 30_000) =>
    untilShowing(
      `the page at ${path}`,
      async () => {
        const href = await location().catch((e: Error) => {
          if (ended) throw e;
          return "";
        });
        if (!href) return null;
        const rendered = await run<boolean>(
          `arguments[arguments.length - 1](document.readyState === "complete" &&
             (document.getElementById("root")?.childElementCount ?? 0) > 0)`,
        ).catch(() => false);
        return rendered && new URL(href).pathname === path ? href : null;
      },
      ms,
    );

  // A wait that, when it runs out, tells where the page is and what it shows.
  const untilShowing = async <T>(what: string, check: () => Promise<T | null>, ms = 30_000): Promise<T> => {
    try {
      return await until(what, check, ms);
    } catch (e) {
      if (ended) throw ended;
      const seen = await run<string>(
        `arguments[arguments.length - 1](location.href + " showing: " + (document.body ? document.body.innerText.slice(0, 400) : "nothing"))`,
      ).catch((err: Error) => `no answer from the page (${err.message})`);
      throw new Error(`${(e as Error).message}; the page is at ${seen}`);
    }
  };

  const element = async (selector: string): Promise<string> => {
    const found = await until(`an element ${selector}`, async () => {
      const list = await client.findElements("css selector", selector).catch(() => []);
      return list.length > 0 ? list[0] : null;
    });
    return Object.values(found)[0] as string;
  };

  const click = async (selector: string) => {
    await client.elementClick(await element(selector));
  };

  const clickByText = async (selector: string, text: string | RegExp) => {
    const pattern = typeof text === "string" ? `^\\s*${text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&")}\\s*$` : text.source;
    // Marks the element for the click: WebDriver finds it again by the mark.
    await until(`${selector} "${String(text)}"`, () =>
      run<boolean>(
        `const done = arguments[arguments.length - 1];
         const [selector, pattern] = arguments;
         const re = new RegExp(pattern);
         for (const e of document.querySelectorAll("[data-e2e-target]")) e.removeAttribute("data-e2e-target");
         const hit = [...document.querySelectorAll(selector)].find((e) =>
           re.test(e.getAttribute("aria-label") ?? "") || re.test(e.textContent ?? ""));
         if (hit) hit.setAttribute("data-e2e-target", "1");
         done(Boolean(hit));`,
        selector,
        pattern,
      ),
    );
    await click("[data-e2e-target]");
  };

  const type = async (selector: string, text: string) => {
    const id = await element(selector);
    await client.elementClear(id);
    await client.elementSendKeys(id, text);
  };

  const close = async () => {
    await client.deleteSession().catch(() => undefined);
    await stop(driver);
  };

  return { client, driver, run, call, answers, location, waitForPath, click, clickByText, type, close };
}
