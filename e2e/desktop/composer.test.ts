// The reply composer in the real program: a draft that must not exist yet is created with
// If-None-Match "*" carried through api_request, and when another device of the same person has
// created it meanwhile, the create is refused with 412 and the page offers the choice.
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
const composerBuilt = webBuildHas("Show colleagues that I'm replying") && webBuildHasRoute("/login") && webBuildHas("Sign in with browser");
const CONFLICT = "This draft was saved on another device. Which text should stay?";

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
  // The composer lives in the reply window even while it is closed: wait until its text can be reached.
  await until("the reply text, shown", () =>
    program.run<boolean>(`const text = document.querySelector('[data-reply-window] > [data-open] section[data-ticket-composer] [aria-label="Reply text"]'); arguments[arguments.length - 1](Boolean(text && text.getClientRects().length > 0));`),
  );
}

const draftPuts = (ticket: Ticket) => fake.state.log.filter((r) => r.method === "PUT" && r.path === `/api/v1/tickets/${ticket.id}/drafts/mine`);

beforeAll(async () => {
  if (!desktopBinary() || !webDriverPath()) throw new Error("no desktop program or WebKitWebDriver (see the suite's set-up)");
  fake = await startFakeServer({ webDist: WEB_DIST });
  desktop = await startDesktopEnvironment();
  consentBrowser = await ConsentBrowser.launch();
  program = await startProgram(desktop, desktopBinary()!, webDriverPath()!);
  if (composerBuilt) await signIn();
});

afterAll(async () => {
  await program?.close();
  await consentBrowser?.close();
  await desktop?.close();
  await fake?.close();
});

describe.skipIf(!composerBuilt)("reply drafts in the desktop program", () => {
  test("a new draft is created with If-None-Match through api_request; a second device's create gets 412", async () => {
    const [first, second] = pickTickets();
    await openReply(first!);
    await program.type('section[data-ticket-composer] [aria-label="Reply text"]', "Written on the desktop");
    const created = await until("the draft's save", () => draftPuts(first!).find((r) => r.status === 200), 30_000);
    expect(created.headers["if-none-match"]).toBe("*");
    expect(created.headers["if-match"]).toBeUndefined();
    expect(created.auth).toBe("bearer");
    // The default signature is placed, so the saved text carries it after a blank line.
    expect(String(JSON.parse(created.body).body_text).split("\n\n")[0]).toBe("Written on the desktop");

    // The same person's laptop creates the draft of the second ticket while the program has none.
    await openReply(second!);
    const person = fake.state.person(USER)!;
    fake.state.data.drafts.push({ id: "laptop-draft", ticket_id: second!.id, author_id: person.id, fields: { body_text: "From the laptop", visibility: "private" }, version: 1, updated_at: fake.state.now() });
    await program.type('section[data-ticket-composer] [aria-label="Reply text"]', "From the desktop");
    const refused = await until("the refused create", () => draftPuts(second!).find((r) => r.status === 412), 30_000);
    expect(refused.headers["if-none-match"]).toBe("*");
    await until("the conflict prompt", () => program.run<boolean>(`arguments[arguments.length - 1](document.body.innerText.includes(arguments[0]))`, CONFLICT));
    expect(fake.state.data.drafts.find((d) => d.id === "laptop-draft")!.fields.body_text).toBe("From the laptop");
  });
});
