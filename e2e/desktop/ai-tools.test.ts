// Dictation in the real program: the web view has a media recorder and the microphone's
// getUserMedia (media streams are on), so the reply composer offers "Dictate a reply"; asking for
// the microphone is never refused by the shell on the application's own page.
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import type { Ticket } from "../fake-server/src/data.js";
import { SEED_PASSWORD, SEED_USERS } from "../fake-server/src/seed.js";
import { startFakeServer, type RunningFakeServer } from "../fake-server/src/serve.js";
import { desktopBinary, WEB_DIST, webBuildHas, webBuildHasRoute, webDriverPath } from "../lib/paths.js";
import { until } from "../lib/processes.js";
import { ConsentBrowser } from "./consent-browser.js";
import { startDesktopEnvironment, type DesktopEnvironment } from "./environment.js";
import { startProgram, type Program } from "./program.js";

const USER = SEED_USERS.agent;
const built = webBuildHas("Dictate a reply") && webBuildHasRoute("/login") && webBuildHas("Sign in with browser");

let fake: RunningFakeServer;
let desktop: DesktopEnvironment;
let program: Program;
let consentBrowser: ConsentBrowser;

/** Signs the program in through the system browser, as a person would. */
async function signIn(): Promise<void> {
  await until("the start page", () => program.run<boolean>(`arguments[arguments.length - 1](document.readyState === "complete" && typeof globalThis.__CORVANE_SHELL__ === "object")`).catch(() => false));
  await program.run(`localStorage.setItem("corvane.locale", "en"); arguments[arguments.length - 1](true);`);
  await program.client.refresh();
  // The start page "index.html" routes on to the application's root.
  await until("the application's start", async () => {
    const path = new URL(await program.location()).pathname;
    if (path === "/index.html") await program.run(`setTimeout(() => location.replace("/"), 0); arguments[arguments.length - 1](true);`);
    return path !== "/index.html";
  });
  await program.waitForPath("/login");
  const before = desktop.opened().length;
  await program.type('input[name="server"]', fake.url);
  await program.click('button[type="submit"]');
  const consent = await until("the consent address at the system opener", () => desktop.opened().slice(before).find((a) => a.startsWith(`${fake.url}/oauth/consent?`)));
  await consentBrowser.allow(consent, USER, SEED_PASSWORD, true);
  await program.waitForPath("/");
}

function pickTickets(): Ticket[] {
  return fake.state.data.tickets.filter((x) => !x.trash && !x.newsletter && x.status === "open" && fake.state.data.messages.some((m) => m.ticket_id === x.id)).slice(0, 2);
}

/** Opens the ticket in the program and its reply window. */
async function openReply(ticket: Ticket): Promise<void> {
  await program.run(`setTimeout(() => location.replace(arguments[0]), 0); arguments[arguments.length - 1](true);`, `/?view=all&status=any&ticket=${ticket.id}`);
  await until("the ticket's reader", () => program.run<boolean>(`arguments[arguments.length - 1](Boolean(document.querySelector("section[data-reader] h2")))`), 30_000);
  await program.clickByText('section[data-reader] [role="toolbar"] button', "Reply");
  await until("the reply text", () => program.run<boolean>(`arguments[arguments.length - 1](Boolean(document.querySelector('section[data-ticket-composer] [aria-label="Reply text"]')))`));
}

beforeAll(async () => {
  if (!desktopBinary() || !webDriverPath()) throw new Error("no desktop program or WebKitWebDriver (see the suite's set-up)");
  fake = await startFakeServer({ webDist: WEB_DIST });
  desktop = await startDesktopEnvironment();
  consentBrowser = await ConsentBrowser.launch();
  program = await startProgram(desktop, desktopBinary()!, webDriverPath()!);
  if (built) await signIn();
});

afterAll(async () => {
  await program?.close();
  await consentBrowser?.close();
  await desktop?.close();
  await fake?.close();
});

describe.skipIf(!built)("dictation in the desktop program", () => {
  test("the composer offers dictation, and the shell does not refuse the microphone to its own page", async () => {
    const [ticket] = pickTickets();
    await openReply(ticket!);
    const media = await program.run<{ recorder: boolean; userMedia: boolean }>(
      `arguments[arguments.length - 1]({ recorder: typeof MediaRecorder === "function", userMedia: typeof navigator.mediaDevices?.getUserMedia === "function" })`,
    );
    expect(media).toEqual({ recorder: true, userMedia: true });
    await until("the dictation button", () => program.run<boolean>(`arguments[arguments.length - 1](Array.from(document.querySelectorAll("section[data-ticket-composer] button")).some((b) => b.textContent === "Dictate a reply"))`), 30_000);
    // A machine without a microphone answers NotFoundError; a refusal of the shell would be NotAllowedError.
    const outcome = await program.run<string>(
      `const done = arguments[arguments.length - 1];
       navigator.mediaDevices.getUserMedia({ audio: true }).then((s) => { s.getTracks().forEach((t) => t.stop()); done("granted"); }, (e) => done(e.name));`,
    );
    expect(outcome).not.toBe("NotAllowedError");
    expect(outcome).not.toBe("SecurityError");
  });
});
