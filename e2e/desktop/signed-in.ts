// A desktop program signed in to a fake server, for suites that test screens rather than the sign-in
// road: the program starts in English, signs in through the sign-in page, the system opener and the
// consent browser, and ends on the inbox. `openPath` then moves its page to another address.
import { SEED_PASSWORD } from "../fake-server/src/seed.js";
import { startFakeServer, type RunningFakeServer } from "../fake-server/src/serve.js";
import { desktopBinary, WEB_DIST, webDriverPath } from "../lib/paths.js";
import { until } from "../lib/processes.js";
import { ConsentBrowser } from "./consent-browser.js";
import { startDesktopEnvironment, type DesktopEnvironment } from "./environment.js";
import { startProgram, type Program } from "./program.js";

export interface SignedInDesktop {
  fake: RunningFakeServer;
  desktop: DesktopEnvironment;
  program: Program;
  close(): Promise<void>;
}

/** Runs `script` in the page and waits until it answers true. */
export function untilPage(program: Program, what: string, script: string, ...args: unknown[]): Promise<boolean> {
  return until(what, () => program.run<boolean>(`arguments[arguments.length - 1](Boolean(${script}))`, ...args).catch(() => false), 30_000);
}

/** Moves the program's page to an address of the application and waits until it has rendered there. */
export async function openPath(program: Program, path: string): Promise<void> {
  await program.run(`setTimeout(() => location.replace(arguments[0]), 0); arguments[arguments.length - 1](true);`, path);
  await program.waitForPath(new URL(path, "corvane://localhost").pathname);
}

/** Opens a ticket in the program and its reply window, and waits until the reply text is shown there. */
export async function openReply(program: Program, ticketId: string): Promise<void> {
  await program.run(`setTimeout(() => location.replace(arguments[0]), 0); arguments[arguments.length - 1](true);`, `/?view=all&status=any&ticket=${ticketId}`);
  await untilPage(program, "the ticket's reader", `document.querySelector("section[data-reader] h2")`);
  // The composer lives in the reply window even while it is closed: wait until its text can be reached.
  // A press that came before the reader took it leaves the button unpressed: then it is pressed again.
  const shown = `(() => { const text = document.querySelector('[data-reply-window] > [data-open] section[data-ticket-composer] [aria-label="Reply text"]'); return text && text.getClientRects().length > 0; })()`;
  const pressed = `Array.from(document.querySelectorAll('section[data-reader] [role="toolbar"] button[aria-pressed]')).some((b) => b.textContent?.trim() === "Reply" && b.getAttribute("aria-pressed") === "true")`;
  await until(
    "the reply text, shown",
    async () => {
      if (await program.run<boolean>(`arguments[arguments.length - 1](Boolean(${shown}))`).catch(() => false)) return true;
      const open = await program.run<boolean>(`arguments[arguments.length - 1](${pressed})`).catch(() => true);
      if (!open) await program.clickByText('section[data-reader] [role="toolbar"] button', "Reply").catch(() => {});
      return false;
    },
    60_000,
  );
}

export async function signedInDesktop(email: string): Promise<SignedInDesktop> {
  if (!desktopBinary() || !webDriverPath()) throw new Error("no desktop program or WebKitWebDriver (see the suite's set-up)");
  const fake = await startFakeServer({ webDist: WEB_DIST });
  let desktop: DesktopEnvironment | undefined;
  let program: Program | undefined;
  let consent: ConsentBrowser | undefined;
  const close = async () => {
    await program?.close();
    await consent?.close();
    await desktop?.close();
    await fake.close();
  };
  try {
    desktop = await startDesktopEnvironment();
    consent = await ConsentBrowser.launch();
    program = await startProgram(desktop, desktopBinary()!, webDriverPath()!);
    const started = program;
    await untilPage(started, "the start page", `document.readyState === "complete" && typeof globalThis.__CORVANE_SHELL__ === "object"`);
    await started.run(`localStorage.setItem("corvane.locale", "en"); arguments[arguments.length - 1](true);`);
    await started.client.refresh();
    await untilPage(started, "the start page in English", `document.readyState === "complete" && document.documentElement.lang === "en"`);

    const before = desktop.opened().length;
    await started.waitForPath("/login");
    await started.type('input[name="server"]', fake.url);
    await started.click('button[type="submit"]');
    const opened = desktop;
    const address = await until("the consent address at the system opener", () =>
      opened.opened().slice(before).find((a) => a.startsWith(`${fake.url}/oauth/consent?`)),
    );
    await consent.allow(address, email, SEED_PASSWORD, true);
    await consent.close();
    consent = undefined;
    await started.waitForPath("/");
    await untilPage(started, "the signed-in frame", `[...document.querySelectorAll("button[aria-label]")].some((b) => b.getAttribute("aria-label").startsWith("User menu for "))`);
    return { fake, desktop, program: started, close };
  } catch (e) {
    await close();
    throw e;
  }
}
