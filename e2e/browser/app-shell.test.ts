// The application frame in Chromium against the fake server: the way to the sign-in page and back,
// the sections each role sees, the settings pages a person may not open, the toasts' Ctrl+Z, the
// sign-out and its notice, and which root components the desktop program's two windows mount.
//
// The desktop cases run the web build in Chromium with a stand-in of the window shell's bridge
// (`__CORVANE_SHELL__`, put on the page before its scripts as the shell does): it records every
// command, answers the update and download commands, and carries `api_request` to the fake server
// with a desktop sign-in's bearer token, as the program's session would.
import type { Page } from "playwright-core";
import { describe } from "vitest";
import { desktopSignIn } from "../fake-server/src/client.js";
import { SEED_USERS } from "../fake-server/src/seed.js";
import type { RunningFakeServer } from "../fake-server/src/serve.js";
import authTexts from "../../web/src/i18n/texts/auth";
import desktopTexts from "../../web/src/i18n/texts/desktop";
import downloadTexts from "../../web/src/i18n/texts/download";
import inboxTexts from "../../web/src/i18n/texts/inbox";
import navTexts from "../../web/src/i18n/texts/nav";
import notFoundTexts from "../../web/src/i18n/texts/notFound";
import roleTexts from "../../web/src/i18n/texts/role";
import settingsTexts from "../../web/src/i18n/texts/settings";
import appTexts from "../../web/src/i18n/texts/app";
import companyTexts from "../../web/src/i18n/texts/company";
import homeTexts from "../../web/src/i18n/texts/home";
import mailboxesTexts from "../../web/src/i18n/texts/mailboxes";
import peopleTexts from "../../web/src/i18n/texts/people";
import templatesTexts from "../../web/src/i18n/texts/templates";
import toastTexts from "../../web/src/i18n/texts/toast";
import updaterTexts from "../../web/src/i18n/texts/updater";
import { webBuildHas } from "../lib/paths.js";
import { expect, fillSignIn, openApp, requests, screenBuilt, signIn, test } from "./fixtures.js";

const nav = navTexts.texts.en;
const auth = authTexts.texts.en;
const inbox = inboxTexts.texts.en;
const signOutLabel = homeTexts.texts.en.signOut!;
const titles = {
  company: companyTexts.texts.en.title!,
  people: peopleTexts.texts.en.title!,
  templates: templatesTexts.texts.en.title!,
  mailboxes: mailboxesTexts.texts.en.title!,
};

/** The inbox's list of views, and one of its buttons. */
function viewButton(page: Page, name: string) {
  return page.getByRole("navigation", { name: inbox.views! }).getByRole("button", { name, exact: true });
}

function userMenu(page: Page) {
  return page.getByRole("button", { name: /^User menu for / });
}

function sections(page: Page) {
  return page.getByRole("navigation", { name: nav.label! });
}

/** The section links as [label, path, current]. */
async function sectionLinks(page: Page): Promise<[string, string, boolean][]> {
  return sections(page)
    .getByRole("link")
    .evaluateAll((links) =>
      links.map((a) => [
        (a.textContent ?? "").trim(),
        new URL((a as HTMLAnchorElement).href).pathname,
        a.getAttribute("aria-current") === "page",
      ]),
    ) as Promise<[string, string, boolean][]>;
}

// The routes exist as stand-ins before their screens; a screen's own text says it is built.
const shellBuilt = screenBuilt("/contacts") && webBuildHas(nav.userMenu!.split(" {")[0]!);
const signInBuilt = screenBuilt("/login") && webBuildHas(auth["signIn.signedOut"]!);
const inboxBuilt = screenBuilt("/") && webBuildHas("data-ticket-row");

describe.skipIf(!shellBuilt || !signInBuilt)("the way to the sign-in page and back", () => {
  test.for([
    ["a settings page", "/settings/people", SEED_USERS.admin],
    ["an inbox list", "/?view=mine&status=open", SEED_USERS.agent],
  ])("a signed-out deep link to %s leads to the sign-in page and back there", async ([, address, email], { page }) => {
    await openApp(page, address!);
    await page.waitForURL((url) => url.pathname === "/login", { timeout: 15_000 });
    const redirect = new URL(page.url()).searchParams.get("redirect")!;
    const asked = new URL(address!, "http://x");
    const kept = new URL(redirect, "http://x");
    expect(kept.pathname).toBe(asked.pathname);
    for (const [name, value] of asked.searchParams) expect(kept.searchParams.get(name)).toBe(value);
    await fillSignIn(page, email!);
    await page.waitForURL((url) => url.pathname === asked.pathname, { timeout: 15_000 });
    const landed = new URL(page.url());
    for (const [name, value] of asked.searchParams) expect(landed.searchParams.get(name)).toBe(value);
    await userMenu(page).waitFor();
  });

  test("a session ended elsewhere hands over to the sign-in page, with the way back, without a reload", async ({ page, fake, control }) => {
    await signIn(page, fake, SEED_USERS.agent);
    await openApp(page, "/workspace");
    await userMenu(page).waitFor();
    // The change feed's channel is open before the session ends under it.
    await expect
      .poll(async () => (await requests(control, "/api/v1/events")).filter((r) => r.status === 101 && r.user === SEED_USERS.agent).length, {
        timeout: 15_000,
      })
      .toBeGreaterThan(0);
    await page.evaluate(() => ((window as unknown as { __samePage: boolean }).__samePage = true));
    const me = fake.state.person(SEED_USERS.agent)!;
    for (const session of [...fake.state.sessions.values()]) if (session.userId === me.id) fake.state.endSession(session.id);
    await page.waitForURL((url) => url.pathname === "/login", { timeout: 15_000 });
    expect(new URL(page.url()).searchParams.get("redirect")).toBe("/workspace");
    expect(await page.evaluate(() => (window as unknown as { __samePage?: boolean }).__samePage)).toBe(true);
  });
});

describe.skipIf(!shellBuilt)("the navigation per role", () => {
  const label = (key: keyof typeof nav) => nav[key]!;
  // Admin: every right, and AI with Arbiscan on in the seed. Mira holds the support profile
  // (templates.edit is its first settings right with scope all). Aaron has no profile: users.edit
  // and filters.edit only with scope own, so no settings page.
  test.for([
    ["admin", SEED_USERS.admin, ["Arbiscan", "/legal-check"], "/settings/mailboxes"],
    ["agent without a profile", SEED_USERS.agent, null, null],
    ["agent with a profile", SEED_USERS.agent2, null, "/settings/templates"],
    ["team lead", SEED_USERS.teamLead, null, "/settings/newsletters"],
    ["auditor", SEED_USERS.auditor, null, "/settings/archive"],
  ] as const)("%s", async ([, email, arbiscan, settings], { page, fake }) => {
    await signIn(page, fake, email);
    await openApp(page, "/contacts");
    const expected: [string, string, boolean][] = [
      [label("tickets"), "/", false],
      [label("contacts"), "/contacts", true],
      [label("workspace"), "/workspace", false],
    ];
    if (arbiscan) expected.push([arbiscan[0], arbiscan[1], false]);
    if (settings) expected.push([label("settings"), settings, false]);
    // The rights and the AI status arrive after the first paint; the list settles on them.
    await expect.poll(() => sectionLinks(page), { timeout: 15_000 }).toEqual(expected);
    const person = fake.state.person(email)!;
    await expect(userMenu(page).getAttribute("aria-label")).resolves.toBe(nav.userMenu!.replace("{name}", person.name));
    // The menu names the person, the address, the role and the company.
    await userMenu(page).click();
    const menu = page.getByRole("menu");
    await menu.getByText(nav.company!.replace("{name}", fake.state.data.company.name)).waitFor();
    const shown = await menu.innerText();
    for (const text of [person.name, person.email, roleTexts.texts.en[person.role]!]) expect(shown).toContain(text);
    await page.keyboard.press("Escape");
    await expect.poll(() => menu.count()).toBe(0);
    if (settings) {
      await sections(page).getByRole("link", { name: label("settings") }).click();
      await page.waitForURL((url) => url.pathname === settings);
      await expect.poll(() => sectionLinks(page).then((links) => links.filter((l) => l[2]).map((l) => l[0]))).toEqual([label("settings")]);
    }
  });

  // Skipped while the inbox screen is not in the web build.
  test.skipIf(!inboxBuilt)("the logo leads to all tickets, and Tickets is current only on the inbox", async ({ page, fake }) => {
    await signIn(page, fake, SEED_USERS.admin);
    await openApp(page, "/workspace");
    await page.getByRole("link", { name: appTexts.texts.en.name!, exact: true }).click();
    await page.waitForURL((url) => url.pathname === "/" && url.searchParams.get("view") === "all");
    await expect.poll(async () => (await sectionLinks(page)).filter((l) => l[2]).map((l) => l[0])).toEqual([label("tickets")]);
  });
});

describe("the not-found page", () => {
  const notFound = notFoundTexts.texts.en;

  test.skipIf(!inboxBuilt)("names the missing page and leads to all tickets", async ({ page, fake }) => {
    await signIn(page, fake, SEED_USERS.agent);
    await openApp(page, "/no/such/page?x=1");
    await page.getByRole("heading", { name: notFound.title! }).waitFor();
    await page.getByText(notFound.text!).waitFor();
    await page.getByRole("link", { name: notFound.home! }).click();
    await page.waitForURL((url) => url.pathname === "/" && url.searchParams.get("view") === "all");
    await page.locator("[data-ticket-row]").first().waitFor({ timeout: 15_000 });
  });
});

describe.skipIf(!shellBuilt)('the "not granted" alert', () => {
  const notGranted = settingsTexts.texts.en.notGranted!;

  test("a settings page outside the person's rights shows the alert beside the pages they may open", async ({ page, fake }) => {
    // Mira's profile grants users.edit only for her own record: People is not hers to open.
    await signIn(page, fake, SEED_USERS.agent2);
    await openApp(page, "/settings/people");
    await page.getByText(notGranted).waitFor({ timeout: 15_000 });
    const settingsNav = page.getByRole("navigation", { name: nav.settings! });
    await expect.poll(() => settingsNav.getByRole("link").allTextContents()).toEqual([titles.templates]);
    expect(await page.getByRole("heading", { name: titles.people }).count()).toBe(0);
    await settingsNav.getByRole("link", { name: titles.templates }).click();
    await page.getByRole("heading", { name: titles.templates }).waitFor();
    expect(await page.getByText(notGranted).count()).toBe(0);
  });

  test("a person who may open no settings page sees only the alert", async ({ page, fake }) => {
    await signIn(page, fake, SEED_USERS.agent);
    await openApp(page, "/settings/company");
    await page.getByText(notGranted).waitFor({ timeout: 15_000 });
    expect(await page.getByRole("navigation", { name: nav.settings! }).count()).toBe(0);
    expect(await page.getByRole("heading", { name: titles.company }).count()).toBe(0);
  });

  test("an administrator whose profile carries a rights list is held to it", async ({ page, fake }) => {
    const profile = { id: crypto.randomUUID(), name: "Mail only", rights: [{ right: "mailboxes.edit", scope: "all" as const }], version: 1 };
    fake.state.data.profiles.push(profile);
    fake.state.person(SEED_USERS.admin)!.profile_id = profile.id;
    await signIn(page, fake, SEED_USERS.admin);
    await openApp(page, "/settings/company");
    await page.getByText(notGranted).waitFor({ timeout: 15_000 });
    await expect.poll(() => page.getByRole("navigation", { name: nav.settings! }).getByRole("link").allTextContents()).toEqual([titles.mailboxes]);
  });
});

describe.skipIf(!shellBuilt || !signInBuilt)("signing out in a browser", () => {
  test("leads to the sign-in page with the signed-out notice, and leaves no draft or recent search behind", async ({ page, fake, control }) => {
    await signIn(page, fake, SEED_USERS.agent);
    await openApp(page, "/contacts");
    const me = fake.state.person(SEED_USERS.agent)!;
    await page.evaluate((id) => {
      sessionStorage.setItem("corvane.draft.0b6c3c1e-0000-4000-8000-000000000001", JSON.stringify({ text: "Dear customer" }));
      localStorage.setItem(`corvane.search.recent.${id}`, JSON.stringify(["refund"]));
      localStorage.setItem("corvane.update.handoff", JSON.stringify({ at: Date.now(), path: "/contacts", drafts: {} }));
    }, me.id);
    await userMenu(page).click();
    await page.getByRole("menuitem", { name: signOutLabel }).click();
    await page.waitForURL((url) => url.pathname === "/login");
    await page.getByText(auth["signIn.signedOut"]!).waitFor();
    const left = await page.evaluate((id) => ({
      drafts: Object.keys(sessionStorage).filter((k) => k.startsWith("corvane.draft.")),
      recent: localStorage.getItem(`corvane.search.recent.${id}`),
      handoff: localStorage.getItem("corvane.update.handoff"),
    }), me.id);
    expect(left).toEqual({ drafts: [], recent: null, handoff: null });
    const logout = (await requests(control, "/api/v1/auth/logout")).at(-1);
    expect(logout).toMatchObject({ method: "POST", status: 204 });
    // The notice is shown once: a reload of the sign-in page does not show it again.
    await page.reload();
    await page.getByRole("button", { name: auth["signIn.submit"]!, exact: true }).waitFor();
    expect(await page.getByText(auth["signIn.signedOut"]!).count()).toBe(0);
  });

  test("finishes even when the server fails the sign-out", async ({ page, fake, control }) => {
    await signIn(page, fake, SEED_USERS.agent);
    await openApp(page, "/contacts");
    await control.post("/__test/answers", { method: "POST", path: "/api/v1/auth/logout", status: 500, body: { code: "internal", title: "Internal" } });
    await userMenu(page).click();
    await page.getByRole("menuitem", { name: signOutLabel }).click();
    await page.waitForURL((url) => url.pathname === "/login");
    await page.getByText(auth["signIn.signedOut"]!).waitFor();
  });
});

describe.skipIf(!shellBuilt || !inboxBuilt)("failed requests", () => {
  const toasts = toastTexts.texts.en;
  const listFailed = inbox.error!;
  const region = (page: Page) => page.getByRole("region", { name: toasts.landmark! });
  const listRequests = async (control: Parameters<typeof requests>[0]) =>
    (await requests(control, "/api/v1/tickets")).filter((r) => r.path === "/api/v1/tickets");

  test("a list that keeps failing is tried three times, then shows one server-error toast and its own retry", async ({ page, fake, control }) => {
    await control.post("/__test/answers", {
      method: "GET",
      path: "/api/v1/tickets",
      status: 500,
      body: { code: "internal", title: "Internal Server Error" },
      times: 3,
    });
    await signIn(page, fake, SEED_USERS.admin);
    await openApp(page, "/?view=all");
    // Retries after 1 s and 2 s.
    await page.getByText(listFailed).waitFor({ timeout: 15_000 });
    await region(page).getByRole("alert").filter({ hasText: toasts.serverError! }).waitFor();
    expect(await region(page).getByRole("alert").count()).toBe(1);
    expect((await listRequests(control)).map((r) => r.status)).toEqual([500, 500, 500]);
    await page.getByRole("button", { name: inbox.retry!, exact: true }).click();
    await page.locator("[data-ticket-row]").first().waitFor({ timeout: 15_000 });
    expect((await listRequests(control)).map((r) => r.status)).toEqual([500, 500, 500, 200]);
  });

  test("a busy server's Retry-After sets the wait between attempts, and the last failure shows the warning", async ({ page, fake, control }) => {
    await control.post("/__test/answers", {
      method: "GET",
      path: "/api/v1/tickets",
      status: 503,
      body: { code: "unavailable", title: "Service Unavailable" },
      headers: { "retry-after": "1" },
      times: 3,
    });
    await signIn(page, fake, SEED_USERS.admin);
    await openApp(page, "/?view=all");
    await region(page).getByRole("status").filter({ hasText: toasts.retryAfter!.replace("{seconds}", "1") }).waitFor({ timeout: 15_000 });
    // A warning, not an error toast.
    expect(await region(page).getByRole("alert").count()).toBe(0);
    const attempts = await listRequests(control);
    expect(attempts.map((r) => r.status)).toEqual([503, 503, 503]);
    const at = attempts.map((r) => Date.parse(fake.state.log.find((x) => x.seq === r.seq)!.at));
    expect(at[1]! - at[0]!).toBeGreaterThanOrEqual(900);
    expect(at[2]! - at[1]!).toBeGreaterThanOrEqual(900);
    await page.getByRole("button", { name: inbox.retry!, exact: true }).click();
    await page.locator("[data-ticket-row]").first().waitFor({ timeout: 15_000 });
  });

  test("a 401 on a list sends the person to the sign-in page, asking for the session once per failing query, not in a loop", async ({ page, fake, control }) => {
    await signIn(page, fake, SEED_USERS.admin);
    await openApp(page, "/?view=all");
    await page.locator("[data-ticket-row]").first().waitFor({ timeout: 30_000 });
    // The first load done, the change feed's channel included: ended while it is still under way
    // (slow on a loaded machine), the session would be found out by one of its requests, not the click below.
    await expect.poll(() => fake.state.log.some((r) => r.path === "/api/v1/events" && r.status === 101), { timeout: 30_000 }).toBe(true);
    await page.waitForLoadState("networkidle");
    // The session ends without a word to the change feed's channel, at the moment the new list is
    // asked for: no poll of the page in between can find it out before the click.
    const admin = fake.state.person(SEED_USERS.admin)!;
    let mark = Number.POSITIVE_INFINITY;
    const unassigned = (url: URL) => url.pathname === "/api/v1/tickets" && url.searchParams.get("view") === "unassigned";
    await page.route(unassigned, async (route) => {
      if (mark === Number.POSITIVE_INFINITY) {
        for (const [id, session] of fake.state.sessions) if (session.userId === admin.id) fake.state.sessions.delete(id);
        mark = fake.state.log.at(-1)?.seq ?? 0;
      }
      await route.continue();
    });
    await viewButton(page, inbox["view.unassigned"]!).click();
    await page.waitForURL((url) => url.pathname === "/login", { timeout: 30_000 });
    expect(new URL(new URL(page.url()).searchParams.get("redirect")!, "http://x").searchParams.get("view")).toBe("unassigned");
    // Each failing query marks the session stale once (the list and its counts: at most two asks);
    // the session's own 401 marks nothing, so the asking stops.
    const sessionAsks = () => fake.state.log.filter((r) => r.seq > mark && r.path === "/api/v1/auth/session").length;
    await page.getByLabel("Email").waitFor();
    await expect.poll(sessionAsks, { timeout: 15_000 }).toBeGreaterThanOrEqual(1);
    // A loop would go on asking: a while on the sign-in page adds none (an observation, not a wait for a state).
    await page.waitForTimeout(1_500);
    const asked = sessionAsks();
    expect(asked).toBeLessThanOrEqual(2);
    await page.waitForTimeout(1_500);
    expect(sessionAsks()).toBe(asked);
    // No retry after a 401.
    expect(fake.state.log.filter((r) => r.seq > mark && r.path === "/api/v1/tickets" && r.status === 401).length).toBe(1);
  });
});

// --- the desktop program's windows, with a stand-in of the shell's bridge -------------------------

interface ShellCall {
  command: string;
  args: Record<string, unknown>;
}

/**
 * Puts a stand-in of the window shell's bridge on every page of the context before its scripts
 * run. `api_request` goes to the fake server with the bearer token; the update and download
 * commands answer as an idle, up-to-date program would.
 */
async function useShellStandIn(page: Page, label: "main" | "updater", token: string, failing: string[] = []): Promise<void> {
  await page.addInitScript(
    ({ label, token, failing }) => {
      type Call = { command: string; args: Record<string, unknown> };
      const w = window as unknown as {
        __shellCalls: Call[];
        __shellSend: (id: number, message: unknown) => void;
        __CORVANE_SHELL__: unknown;
      };
      const calls: Call[] = [];
      const channels = new Map<number, (message: unknown) => void>();
      let nextChannel = 1;
      w.__shellCalls = calls;
      w.__shellSend = (id, message) => channels.get(id)?.(message);
      const apiRequest = async (request: Record<string, string | null>) => {
        const headers: Record<string, string> = { authorization: `Bearer ${token}` };
        if (request.body !== null) headers["content-type"] = "application/json";
        if (request.if_match) headers["if-match"] = request.if_match;
        if (request.if_none_match) headers["if-none-match"] = request.if_none_match;
        if (request.idempotency_key) headers["idempotency-key"] = request.idempotency_key;
        const res = await fetch(request.path!, { method: request.method!, headers, body: request.body ?? undefined, credentials: "omit" });
        return {
          status: res.status,
          body: await res.text(),
          body_base64: null,
          content_type: res.headers.get("content-type"),
          retry_after: res.headers.get("retry-after"),
        };
      };
      w.__CORVANE_SHELL__ = Object.freeze({
        label,
        createChannel(onMessage: (message: unknown) => void) {
          const id = nextChannel++;
          channels.set(id, onMessage);
          return Object.freeze({ id, toJSON: () => `__CHANNEL__:${id}` });
        },
        async invoke(command: string, args: Record<string, unknown>) {
          // Recorded as the shell receives them: channels as their JSON text.
          calls.push({ command, args: JSON.parse(JSON.stringify(args ?? {})) });
          // A failing command rejects with the shell's error record.
          if (failing.includes(command)) throw { code: "network" };
          switch (command) {
            case "api_request":
              return apiRequest(args.request as Record<string, string | null>);
            case "stored_server":
              return location.origin;
            case "update_details":
              return {
                current: "0.28.1",
                offer: null,
                installed: null,
                returned_from: null,
                progress: { state: "idle", downloaded: 0, total: null, error: null },
              };
            default:
              return null;
          }
        },
      });
    },
    { label, token, failing },
  );
}

async function shellCalls(page: Page, command?: string): Promise<ShellCall[]> {
  const all = await page.evaluate(() => (window as unknown as { __shellCalls: ShellCall[] }).__shellCalls);
  return command ? all.filter((c) => c.command === command) : all;
}

async function desktopToken(fake: RunningFakeServer, email: string): Promise<string> {
  return (await desktopSignIn((r) => fetch(r), email, fake.url)).access_token;
}

/** The channel id that `watch_downloads` registered last. */
async function downloadsChannel(page: Page): Promise<number> {
  await expect.poll(() => shellCalls(page, "watch_downloads").then((c) => c.length), { timeout: 15_000 }).toBeGreaterThan(0);
  const onSaved = (await shellCalls(page, "watch_downloads")).at(-1)!.args.onSaved;
  const m = /^__CHANNEL__:(\d+)$/.exec(String(onSaved));
  expect(m, `onSaved is a channel: ${String(onSaved)}`).not.toBeNull();
  return Number(m![1]);
}

describe.skipIf(!shellBuilt)("toasts", () => {
  const download = downloadTexts.texts.en;

  test("Ctrl+Z runs the newest toast's action and consumes the key; with Shift it does nothing", async ({ page, fake }) => {
    // The toasts with an action that a browser tab can raise come with later screens; the
    // main window's download notice is one already (its action shows the file in its folder).
    await useShellStandIn(page, "main", await desktopToken(fake, SEED_USERS.agent));
    await openApp(page, "/contacts");
    await userMenu(page).waitFor({ timeout: 15_000 });
    const channel = await downloadsChannel(page);
    await page.evaluate((id) => {
      const send = (window as unknown as { __shellSend: (id: number, m: unknown) => void }).__shellSend;
      send(id, { id: 41, name: "first.pdf", success: true });
      send(id, { id: 42, name: "report.pdf", success: true });
    }, channel);
    const region = page.getByRole("region", { name: toastTexts.texts.en.landmark! });
    const newest = region.getByRole("status").filter({ hasText: download.saved!.replace("{name}", "report.pdf") });
    await newest.waitFor();
    await newest.getByRole("button", { name: download.reveal! }).waitFor();
    await page.locator("body").click({ position: { x: 5, y: 5 } });

    await page.keyboard.press("Control+Shift+KeyZ");
    await page.waitForTimeout(300);
    expect(await shellCalls(page, "reveal_download")).toEqual([]);

    // The key press is consumed: the page's own listeners after the toaster's see it handled.
    await page.evaluate(() => {
      const w = window as unknown as { __undoSeen: boolean[] };
      w.__undoSeen = [];
      window.addEventListener("keydown", (e) => {
        if (e.key.toLowerCase() === "z") w.__undoSeen.push(e.defaultPrevented);
      });
    });
    await page.keyboard.press("Control+KeyZ");
    await expect.poll(() => shellCalls(page, "reveal_download")).toEqual([{ command: "reveal_download", args: { id: 42 } }]);
    await expect.poll(() => newest.count()).toBe(0);
    expect(await page.evaluate(() => (window as unknown as { __undoSeen: boolean[] }).__undoSeen)).toEqual([true]);
    // The older toast keeps its action; the next Ctrl+Z runs that one.
    await page.keyboard.press("Control+KeyZ");
    await expect.poll(() => shellCalls(page, "reveal_download").then((c) => c.map((x) => x.args.id))).toEqual([42, 41]);
  });

  test("at most three toasts show at a time; a fourth waits until one is dismissed", async ({ page, fake }) => {
    await useShellStandIn(page, "main", await desktopToken(fake, SEED_USERS.agent));
    await openApp(page, "/contacts");
    const channel = await downloadsChannel(page);
    await page.evaluate((id) => {
      const send = (window as unknown as { __shellSend: (id: number, m: unknown) => void }).__shellSend;
      // Failures: error toasts stay until dismissed, so no timer takes one away meanwhile.
      for (const name of ["one.pdf", "two.pdf", "three.pdf", "four.pdf"]) send(id, { id: null, name, success: false });
    }, channel);
    const region = page.getByRole("region", { name: toastTexts.texts.en.landmark! });
    const shown = () => region.getByRole("alert").allInnerTexts().then((texts) => texts.map((t) => /«(.+)»/.exec(t)?.[1]).sort());
    await expect.poll(shown).toEqual(["one.pdf", "three.pdf", "two.pdf"]);
    await region.getByRole("alert").filter({ hasText: "two.pdf" }).getByRole("button", { name: toastTexts.texts.en.close! }).click();
    await expect.poll(shown).toEqual(["four.pdf", "one.pdf", "three.pdf"]);
  });

  test("a failed download is an error toast that announces itself", async ({ page, fake }) => {
    await useShellStandIn(page, "main", await desktopToken(fake, SEED_USERS.agent));
    await openApp(page, "/contacts");
    const channel = await downloadsChannel(page);
    await page.evaluate((id) => {
      (window as unknown as { __shellSend: (id: number, m: unknown) => void }).__shellSend(id, { id: null, name: "big.zip", success: false });
    }, channel);
    const alert = page.getByRole("region", { name: toastTexts.texts.en.landmark! }).getByRole("alert");
    await alert.filter({ hasText: download.failed!.replace("{name}", "big.zip") }).waitFor();
    await alert.getByRole("button", { name: toastTexts.texts.en.close! }).click();
    await expect.poll(() => alert.count()).toBe(0);
  });
});

describe.skipIf(!shellBuilt)("signing out in the desktop main window", () => {
  const desktop = desktopTexts.texts.en;

  test.for([
    ["the shell signs out", []],
    ["the shell fails the sign-out", ["sign_out"]],
  ] as const)("goes through the shell and ends at the connect page when %s", async ([, failing], { page, fake, control }) => {
    await useShellStandIn(page, "main", await desktopToken(fake, SEED_USERS.agent), [...failing]);
    await openApp(page, "/contacts");
    await page.evaluate(() => sessionStorage.setItem("corvane.draft.0b6c3c1e-0000-4000-8000-000000000002", "{}"));
    await userMenu(page).click();
    await page.getByRole("menuitem", { name: signOutLabel }).click();
    await page.waitForURL((url) => url.pathname === "/login", { timeout: 15_000 });
    await page.getByRole("heading", { name: desktop["signIn.title"]! }).waitFor();
    expect((await shellCalls(page, "sign_out")).length).toBe(1);
    // The page never ends the session itself on the desktop: the program does.
    expect((await requests(control, "/api/v1/auth/logout")).length).toBe(0);
    expect(await page.evaluate(() => Object.keys(sessionStorage).filter((k) => k.startsWith("corvane.draft.")))).toEqual([]);
    await expect.poll(() => page.getByLabel(desktop["signIn.server"]!).inputValue()).toBe(fake.url);
  });
});

describe.skipIf(!shellBuilt)("the update hand-off", () => {
  const draftKey = "corvane.draft.0b6c3c1e-0000-4000-8000-000000000003";

  /** Puts a hand-off into local storage before the first page of the context loads. */
  async function leaveHandoff(page: Page, path: string, age = 1_000): Promise<void> {
    await page.addInitScript(
      ({ path, age, draftKey }) => {
        (window as unknown as { __historyAtLoad: number }).__historyAtLoad = history.length;
        if (sessionStorage.getItem("test.handoff-left") !== null) return;
        sessionStorage.setItem("test.handoff-left", "1");
        localStorage.setItem("corvane.update.handoff", JSON.stringify({ at: Date.now() - age, path, drafts: { [draftKey]: "Dear customer" } }));
      },
      { path, age, draftKey },
    );
  }

  async function storageAfterStart(page: Page) {
    return page.evaluate((draftKey) => ({ handoff: localStorage.getItem("corvane.update.handoff"), draft: sessionStorage.getItem(draftKey) }), draftKey);
  }

  test.skipIf(!inboxBuilt)("the main window starts where the page was before the update, with its drafts", async ({ page, fake }) => {
    await useShellStandIn(page, "main", await desktopToken(fake, SEED_USERS.agent));
    await leaveHandoff(page, "/workspace?from=update");
    await openApp(page, "/");
    await userMenu(page).waitFor({ timeout: 15_000 });
    expect(new URL(page.url()).pathname + new URL(page.url()).search).toBe("/workspace?from=update");
    await expect.poll(() => sectionLinks(page).then((links) => links.filter((l) => l[2]).map((l) => l[1]))).toEqual(["/workspace"]);
    expect(await storageAfterStart(page)).toEqual({ handoff: null, draft: "Dear customer" });
    // Back does not return to the start address: the restored one replaced it.
    expect(await page.evaluate(() => history.length - (window as unknown as { __historyAtLoad: number }).__historyAtLoad)).toBe(0);
  });

  test.skipIf(!inboxBuilt).for([
    ["a path out of the origin", "//evil.example/x", 1_000],
    ["a path with a backslash", "/\\evil.example", 1_000],
    ["a hand-off older than ten minutes", "/workspace", 600_001],
  ] as const)("the main window ignores %s, and the start goes on", async ([, path, age], { page, fake }) => {
    await useShellStandIn(page, "main", await desktopToken(fake, SEED_USERS.agent));
    await leaveHandoff(page, path, age);
    // Only a start at "/" takes the saved address.
    await openApp(page, "/");
    await userMenu(page).waitFor({ timeout: 15_000 });
    expect(new URL(page.url()).pathname).toBe("/");
    expect(new URL(page.url()).origin).toBe(fake.url);
    const left = await storageAfterStart(page);
    expect(left.handoff).toBeNull();
    // Drafts of a recent hand-off come back even when its path is refused.
    expect(left.draft).toBe(age > 600_000 ? null : "Dear customer");
  });

  test.skipIf(!inboxBuilt)("a browser tab neither restores a hand-off nor offers the hook", async ({ page, fake }) => {
    await signIn(page, fake, SEED_USERS.agent);
    await leaveHandoff(page, "/workspace");
    await openApp(page, "/");
    await userMenu(page).waitFor({ timeout: 15_000 });
    expect(new URL(page.url()).pathname).toBe("/");
    expect(await page.evaluate(() => typeof (globalThis as { __corvaneBeforeUpdate?: unknown }).__corvaneBeforeUpdate)).toBe("undefined");
    expect((await storageAfterStart(page)).handoff).not.toBeNull();
  });

  test("the hook that the shell calls before installing saves the page's address and drafts", async ({ page, fake }) => {
    await useShellStandIn(page, "main", await desktopToken(fake, SEED_USERS.agent));
    await openApp(page, "/workspace?tab=files");
    await userMenu(page).waitFor({ timeout: 15_000 });
    const saved = await page.evaluate((draftKey) => {
      sessionStorage.setItem(draftKey, "Half a reply");
      // The script the shell evaluates in the main window.
      (globalThis as { __corvaneBeforeUpdate?: () => void }).__corvaneBeforeUpdate?.();
      return JSON.parse(localStorage.getItem("corvane.update.handoff") ?? "null");
    }, draftKey);
    expect(saved).toMatchObject({ path: "/workspace?tab=files", drafts: { [draftKey]: "Half a reply" } });
    expect(Math.abs(Date.now() - saved.at)).toBeLessThan(60_000);
  });
});

describe.skipIf(!shellBuilt)("the desktop program's two windows", () => {
  const rootCommands = ["update_activity", "update_healthy", "watch_downloads"];

  test("the update window mounts neither the update reporter nor the download notices", async ({ page, fake }) => {
    await useShellStandIn(page, "updater", await desktopToken(fake, SEED_USERS.agent));
    await openApp(page, "/updater");
    await page.getByText(updaterTexts.texts.en.upToDate!.replace("{version}", "0.28.1")).waitFor({ timeout: 15_000 });
    await page.waitForTimeout(1_000);
    const calls = await shellCalls(page);
    expect(calls.filter((c) => rootCommands.includes(c.command))).toEqual([]);
    // Nor does it talk to the server.
    expect(calls.filter((c) => c.command === "api_request")).toEqual([]);
    expect(calls.map((c) => c.command)).toContain("update_details");
  });

  // Skipped while the inbox screen is not in the web build.
  test.skipIf(!inboxBuilt)("the main window mounts both: activity reported, downloads watched, and health reported once after the ticket list", async ({ page, fake }) => {
    await useShellStandIn(page, "main", await desktopToken(fake, SEED_USERS.agent));
    await openApp(page, "/?view=all");
    await page.locator("[data-ticket-row]").first().waitFor({ timeout: 15_000 });
    await expect.poll(() => shellCalls(page, "update_healthy").then((c) => c.length)).toBe(1);
    const calls = await shellCalls(page);
    expect(calls.find((c) => c.command === "update_activity")).toEqual({ command: "update_activity", args: { busy: false } });
    expect(calls.filter((c) => c.command === "watch_downloads").length).toBeGreaterThan(0);
    // Health comes only after a ticket list answered.
    const healthy = calls.findIndex((c) => c.command === "update_healthy");
    const list = calls.findIndex((c) => c.command === "api_request" && String((c.args.request as { path: string }).path).startsWith("/api/v1/tickets?"));
    expect(list).toBeGreaterThanOrEqual(0);
    expect(list).toBeLessThan(healthy);
    // Another list later does not report again.
    await viewButton(page, inbox["view.unassigned"]!).click();
    const unassigned = (c: ShellCall) =>
      c.command === "api_request" && /^\/api\/v1\/tickets\?.*view=unassigned/.test((c.args.request as { path: string }).path);
    await expect.poll(() => shellCalls(page).then((all) => all.some(unassigned)), { timeout: 10_000 }).toBe(true);
    // The unassigned list has answered once the previous list no longer stands in for it. (Busy is no
    // such mark: it also covers the drawing in steps and any later refetch.)
    await page.locator("[data-list-scroll]:not([data-stale])").waitFor({ state: "attached", timeout: 30_000 });
    await page.waitForTimeout(500);
    expect((await shellCalls(page, "update_healthy")).length).toBe(1);
  });
});
