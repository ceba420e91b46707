// The real program's session road against the fake server: sign-in through the system browser
// and the loopback listener (refused, then allowed), the inbox, every API call carrying the bearer
// token while no token ever reaches the page, the release check at the signed-in server, a restart
// that signs in with the kept refresh token, and sign-out keeping the server address.
//
// The steps build on each other and run in order in one private desktop. Screens that the web
// build does not hold yet are stood in for by the bridge call or request they would make.
import { execFileSync } from "node:child_process";
import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import { archiveMessages } from "../fake-server/src/routes/archive.js";
import { SEED_PASSWORD, SEED_USERS } from "../fake-server/src/seed.js";
import { startFakeServer, type RunningFakeServer } from "../fake-server/src/serve.js";
import type { LoggedRequest as LogEntry } from "../fake-server/src/state.js";
import { desktopBinary, WEB_DIST, webBuildHas, webBuildHasRoute, webDriverPath } from "../lib/paths.js";
import { until } from "../lib/processes.js";
import { ConsentBrowser } from "./consent-browser.js";
import { startDesktopEnvironment, type DesktopEnvironment } from "./environment.js";
import { startProgram, type Program } from "./program.js";

const SERVICE = "app.corvane.desktop";
const USER = SEED_USERS.agent;

// Which screens the web build holds (the program embeds a build of the same sources).
const signInScreen = webBuildHasRoute("/login") && webBuildHas("Sign in with browser");
const consentScreen = webBuildHasRoute("/oauth/consent") && webBuildHas("Sign in to Brindlecast Desktop");
const appFrame = webBuildHas("User menu for {name}");
const inbox = webBuildHas("Groups and saved searches");
const archivePage = webBuildHasRoute("/settings/archive") && webBuildHas("Download EML");

// The frame's user menu button in the page, or null.
const USER_MENU = `[...document.querySelectorAll("button[aria-label]")].find((b) => b.getAttribute("aria-label").startsWith("User menu for ")) ?? null`;

let fake: RunningFakeServer;
let desktop: DesktopEnvironment;
let program: Program;
let consentBrowser: ConsentBrowser;

/** A credential-store entry of the program, read from the private keyring; null when there is none. */
function storedEntry(name: string): string | null {
  try {
    return execFileSync("secret-tool", ["lookup", "service", SERVICE, "username", name], {
      env: desktop.env,
      timeout: 10_000,
    }).toString();
  } catch {
    return null;
  }
}

/** Every token the server issued to the program's sign-ins: access and refresh, current and used. */
function desktopTokens(): string[] {
  const out: string[] = [];
  for (const f of fake.state.families.values()) {
    if (f.clientId !== "corvane-desktop") continue;
    out.push(f.refresh, ...f.spent, ...f.pastAccess);
    if (f.access) out.push(f.access);
  }
  return out;
}

function apiLog(after = 0): LogEntry[] {
  return fake.state.log.filter((r) => r.seq > after && r.path.startsWith("/api/v1/"));
}

/** Requests of the program (the consent browser is Chromium; the program's HTTP client is not). */
function fromProgram(entries: LogEntry[]): LogEntry[] {
  return entries.filter((r) => !/Chrome\//.test(r.headers["user-agent"] ?? ""));
}

/** The program's requests on behalf of the page, through api_request (not its own update checks). */
function pageTraffic(entries: LogEntry[]): LogEntry[] {
  return fromProgram(entries).filter((r) => !r.path.startsWith("/api/v1/desktop/") && r.path !== "/api/v1/oauth/token");
}

/** Every file below a folder, with its path. */
function filesBelow(folder: string): string[] {
  return readdirSync(folder, { withFileTypes: true, recursive: true })
    .filter((entry) => entry.isFile())
    .map((entry) => join(entry.parentPath, entry.name));
}

/** Starts the program and waits for its start page, in English (the stored language choice). */
async function launch(): Promise<Program> {
  const started = await startProgram(desktop, desktopBinary()!, webDriverPath()!);
  const ready = (script: string) => () =>
    started.run<boolean>(`arguments[arguments.length - 1](document.readyState === "complete" && ${script})`).catch(() => false);
  await until("the start page", ready(`typeof globalThis.__CORVANE_SHELL__ === "object"`));
  if (!(await ready(`document.documentElement.lang === "en"`)())) {
    await started.run(`localStorage.setItem("corvane.locale", "en"); arguments[arguments.length - 1](true);`);
    await started.client.refresh();
    await until("the start page in English", ready(`document.documentElement.lang === "en"`));
  }
  return started;
}

/** Leaves a start page that went astray for the application's root (see the first test). */
async function fromTheRoot(): Promise<void> {
  if (new URL(await program.location()).pathname === "/index.html") {
    await program.run(`setTimeout(() => location.replace("/"), 0); arguments[arguments.length - 1](true);`);
  }
}

/** Starts a sign-in at the fake server (on the sign-in page, or through the bridge) and returns the consent address. */
async function startSignIn(): Promise<URL> {
  const before = desktop.opened().length;
  if (signInScreen) {
    await program.waitForPath("/login");
    await program.type('input[name="server"]', fake.url);
    await program.click('button[type="submit"]');
  } else {
    console.info("desktop suite: no desktop sign-in screen in the web build; signing in through the bridge's sign_in");
    await program.run(
      `globalThis.__e2eSignIn = globalThis.__CORVANE_SHELL__.invoke("sign_in", { server: arguments[0] }).then(
         (v) => JSON.stringify({ ok: true, v }), (e) => JSON.stringify({ ok: false, e }));
       arguments[arguments.length - 1](true);`,
      fake.url,
    );
  }
  // The program hands the consent address to the system opener.
  return new URL(
    await until("the consent address at the system opener", () =>
      desktop.opened().slice(before).find((a) => a.startsWith(`${fake.url}/oauth/consent?`)),
    ),
  );
}

/** How the bridge's sign_in ended, when it was started through the bridge. */
function bridgeSignIn(): Promise<unknown> {
  return program
    .run<string>(`const done = arguments[arguments.length - 1]; globalThis.__e2eSignIn.then(done);`)
    .then((text) => JSON.parse(text));
}

beforeAll(async () => {
  if (!desktopBinary() || !webDriverPath()) throw new Error("no desktop program or WebKitWebDriver (see the suite's set-up)");
  fake = await startFakeServer({ webDist: WEB_DIST });
  desktop = await startDesktopEnvironment();
  consentBrowser = await ConsentBrowser.launch();
  program = await launch();
});

afterAll(async () => {
  // What the program and the driver wrote, for a failure's reader.
  if (program && process.env.E2E_VERBOSE) console.error(`program and driver output:\n${program.driver.output()}`);
  await program?.close();
  await consentBrowser?.close();
  await desktop?.close();
  await fake?.close();
});

describe.sequential("the desktop program signs in to the fake server", () => {
  let consent: URL;
  let signedInAt = 0;

  test("starts on the sign-in page when nobody is signed in", async () => {
    // The main window opens the start page "index.html"; the application routes on from there.
    await program.waitForPath("/login", 15_000);
  });

  test("an address the program does not accept is refused at once, and no browser opens", async () => {
    await fromTheRoot();
    const before = desktop.opened().length;
    // Plain http is for the loopback address only.
    if (signInScreen) {
      await program.waitForPath("/login");
      await program.type('input[name="server"]', "http://support.example.com");
      await program.click('button[type="submit"]');
      const text = "Enter a server address, for example support.example.com.";
      await until("the address's message", () =>
        program.run<boolean>(`arguments[arguments.length - 1](document.body.innerText.includes(arguments[0]))`, text),
      );
    } else {
      expect(await program.call("sign_in", { server: "http://support.example.com" })).toEqual({ ok: false, value: { code: "invalid_server" } });
    }
    expect(desktop.opened().slice(before)).toEqual([]);
    expect(await program.call("stored_server")).toEqual({ ok: true, value: null });
  });

  test("a refusal in the browser ends the attempt: the page says so, and nothing is kept", async () => {
    await fromTheRoot();
    const address = await startSignIn();
    if (!consentScreen) console.info("desktop suite: no consent screen in the web build; refusing through the address its Deny opens");
    const outcome = await consentBrowser.deny(address.href, USER, SEED_PASSWORD, consentScreen);
    expect(outcome.confirmation).toBe("Sign-in not confirmed · Brindlecast");
    if (signInScreen) {
      const text = "Access was not allowed. To sign in, click “Allow” on the page in the browser.";
      await until("the refusal's message", () =>
        program.run<boolean>(`arguments[arguments.length - 1](document.body.innerText.includes(arguments[0]))`, text),
      );
    } else {
      expect(await bridgeSignIn()).toEqual({ ok: false, e: { code: "denied" } });
    }
    expect(fake.state.log.filter((r) => r.path === "/api/v1/oauth/token")).toEqual([]);
    expect(await program.call("stored_server")).toEqual({ ok: true, value: null });
    expect(storedEntry("refresh_token")).toBeNull();
  });

  test("signs in through the system browser and the loopback listener", async () => {
    await fromTheRoot();
    const opened = (consent = await startSignIn()).href;
    const q = consent.searchParams;
    expect(q.get("client_id")).toBe("corvane-desktop");
    expect(q.get("code_challenge_method")).toBe("S256");
    expect(q.get("code_challenge")).toMatch(/^[A-Za-z0-9_-]{43}$/);
    expect(q.get("state")).toMatch(/^[A-Za-z0-9_-]{16,}$/);
    expect(q.get("redirect_uri")).toMatch(/^http:\/\/127\.0\.0\.1:\d+\/callback$/);

    if (!consentScreen) console.info("desktop suite: no consent screen in the web build; allowing through its request");
    const outcome = await consentBrowser.allow(opened, USER, SEED_PASSWORD, consentScreen);
    expect(outcome.confirmation).toBe("Return to Brindlecast · Brindlecast");
    const callback = new URL(outcome.callback);
    expect(callback.origin + callback.pathname).toBe(q.get("redirect_uri"));
    expect(callback.searchParams.get("state")).toBe(q.get("state"));

    // The code is exchanged once, with the verifier, by the program itself.
    const exchanges = await until("the token exchange", () => {
      const list = fake.state.log.filter((r) => r.path === "/api/v1/oauth/token");
      return list.length > 0 && list;
    });
    expect(exchanges).toHaveLength(1);
    expect(exchanges[0]!.status).toBe(200);
    expect(exchanges[0]!.body).toContain("grant_type=authorization_code");
    signedInAt = exchanges[0]!.seq;

    if (!signInScreen) expect(await bridgeSignIn()).toEqual({ ok: true, v: null });
    // The credential store holds the server address and the refresh token the server issued.
    expect(storedEntry("server")).toBe(fake.url);
    const family = [...fake.state.families.values()].find((f) => f.clientId === "corvane-desktop")!;
    expect(storedEntry("refresh_token")).toBe(family.refresh);
  });

  test("reaches the inbox, signed in as the person who allowed", async () => {
    const person = fake.state.person(USER)!;
    // Signed in through the bridge, the page does not know it yet: the application's root shows it.
    if (!signInScreen) await program.run(`setTimeout(() => location.replace("/"), 0); arguments[arguments.length - 1](true);`);
    await program.waitForPath("/");
    if (!appFrame) {
      console.info("desktop suite: no application frame in the web build; checking the session through api_request");
      const answer = await program.call("api_request", { request: { method: "GET", path: "/api/v1/auth/session" } });
      expect((answer.value as { status: number }).status).toBe(200);
      return;
    }
    const menu = await until("the signed-in frame", () =>
      program.run<string | null>(`const button = ${USER_MENU}; arguments[arguments.length - 1](button && button.getAttribute("aria-label"));`),
    );
    expect(menu).toBe(`User menu for ${person.name}`);
    if (!inbox) {
      console.info("desktop suite: no inbox screen in the web build; its ticket list is not looked for");
      return;
    }
    // The ticket list, fetched through api_request with the program's token.
    const rows = await until("the ticket list's rows", () =>
      program.run<number>(`arguments[arguments.length - 1](document.querySelectorAll('[role="list"] [role="listitem"]').length)`),
    );
    expect(rows).toBeGreaterThan(0);
    const lists = fake.state.log.filter((r) => r.method === "GET" && r.path === "/api/v1/tickets");
    expect(lists.length).toBeGreaterThan(0);
    expect(lists.every((r) => r.auth === "bearer" && r.status === 200)).toBe(true);
  });

  test("every API call of the program carries the bearer token", async () => {
    const before = fake.state.log.at(-1)?.seq ?? 0;
    const answer = await program.call("api_request", { request: { method: "GET", path: "/api/v1/auth/session" } });
    expect(answer.ok).toBe(true);
    const reply = answer.value as { status: number; body: string };
    expect(reply.status).toBe(200);
    expect(JSON.parse(reply.body).user.email).toBe(USER);
    // The page's own traffic goes on meanwhile; this call is among it.
    const sessions = apiLog(before).filter((r) => r.path === "/api/v1/auth/session");
    expect(sessions.length).toBeGreaterThan(0);
    expect(sessions.map((r) => `${r.method} ${r.auth} ${r.status}`)).toContain("GET bearer 200");

    const calls = pageTraffic(apiLog(signedInAt));
    expect(calls.length).toBeGreaterThan(1);
    const tokens = desktopTokens();
    for (const r of calls) {
      expect(r.auth, `${r.method} ${r.path}`).toBe("bearer");
      expect(r.user).toBe(USER);
      const token = /^Bearer (.+)$/.exec(r.headers.authorization ?? "")?.[1];
      expect(tokens).toContain(token);
      expect(r.headers.cookie).toBeUndefined();
    }
    // Nothing of the program reached the server before the sign-in: without a token it answers itself.
    expect(pageTraffic(apiLog(0)).filter((r) => r.seq < signedInAt)).toEqual([]);
  });

  test("no token reaches the page: not in any command answer, nor in the page's storage", async () => {
    // The commands the page may call, with harmless arguments, and API reads of the main road.
    await program.call("stored_server");
    for (const path of [
      "/api/v1/auth/session",
      "/api/v1/auth/company",
      "/api/v1/auth/sessions",
      "/api/v1/users",
      "/api/v1/notifications",
      "/api/v1/tickets",
      "/api/v1/tickets/counts",
      "/api/v1/ticket-filters",
      "/api/v1/groups",
      "/api/v1/mail-accounts",
      "/api/v1/changes",
    ]) {
      await program.call("api_request", { request: { method: "GET", path } });
    }
    await program.call("api_request", { request: { method: "POST", path: "/api/v1/oauth/token", body: "grant_type=refresh_token", content_type: "application/x-www-form-urlencoded" } });
    await program.call("update_check");
    await program.call("update_activity", { busy: false });
    // A refresh on 401: new tokens are issued while the page waits for its answer.
    await fetch(`${fake.url}/__test/tokens/expire`, { method: "POST" });
    const refreshed = await program.call("api_request", { request: { method: "GET", path: "/api/v1/auth/session" } });
    expect((refreshed.value as { status: number }).status).toBe(200);
    expect(fake.state.log.filter((r) => r.path === "/api/v1/oauth/token" && r.body.includes("grant_type=refresh_token")).length).toBeGreaterThan(0);

    const storage = await program.run<string>(
      `const done = arguments[arguments.length - 1];
       const dump = (s) => Object.fromEntries(Array.from({ length: s.length }, (_, i) => [s.key(i), s.getItem(s.key(i))]));
       const databases = indexedDB.databases ? indexedDB.databases() : Promise.resolve([]);
       const caches = globalThis.caches ? globalThis.caches.keys() : Promise.resolve([]);
       Promise.all([databases, caches]).then(([dbs, cacheNames]) => done(JSON.stringify({
         local: dump(localStorage), session: dump(sessionStorage), cookie: document.cookie,
         html: document.documentElement.outerHTML, href: location.href, history: history.state,
         databases: dbs, caches: cacheNames,
         resources: performance.getEntries().map((e) => e.name),
         globals: Object.keys(globalThis).map((k) => { try { return k + "=" + String(globalThis[k]); } catch { return k; } }),
       })), (e) => done(String(e)));`,
    );
    const answers = JSON.stringify(program.answers);
    const tokens = desktopTokens();
    expect(tokens.length).toBeGreaterThanOrEqual(4);
    for (const token of tokens) {
      expect(answers.includes(token), "a token in a command answer").toBe(false);
      expect(storage.includes(token), "a token in the page's storage").toBe(false);
    }
    // The search itself works: the answers hold what the server sent (the person's e-mail).
    expect(answers).toContain(USER);
    expect(storage).toContain("corvane.locale");
  });

  test("an archived message downloaded as EML is saved and reported by the downloads register", async () => {
    if (!archivePage) {
      console.info("desktop suite: no archive page in the web build; the EML download is not tried");
      return;
    }
    // For this step the person audits: the archive page opens for an auditor.
    const person = fake.state.person(USER)!;
    const role = person.role;
    person.role = "auditor";
    try {
      const newest = [...archiveMessages(fake.state)].sort((a, b) => Date.parse(b.date) - Date.parse(a.date))[0]!;
      await program.run(`setTimeout(() => location.assign("/settings/archive"), 0); arguments[arguments.length - 1](true);`);
      await program.waitForPath("/settings/archive", 20_000);
      await program.clickByText("main li button", new RegExp(newest.subject.replace(/[.*+?^${}()|[\]\\]/g, "\\$&")));
      await program.clickByText("button", "Download EML");
      // The shell reports the finished download over the page's channel; the page shows it.
      const saved = `«${newest.id}.eml» saved to Downloads`;
      await until("the download's notice", () =>
        program.run<boolean>(`arguments[arguments.length - 1](document.body.innerText.includes(arguments[0]))`, saved),
      );
      const file = await until("the saved file", () => filesBelow(desktop.root).find((path) => path.endsWith(`/${newest.id}.eml`)));
      expect(readFileSync(file, "utf8")).toContain(`Message-ID: <${newest.id}@archive.northwind.test>`);
      const downloads = fake.state.log.filter((r) => r.path === `/api/v1/archive/messages/${newest.id}/eml`);
      expect(downloads.map((r) => [r.status, r.auth])).toEqual([[200, "bearer"]]);
    } finally {
      person.role = role;
    }
  });

  test("checks the signed-in server for a release: a tampered offer is rejected, a signed one opens the update window", async () => {
    const control = (method: string, body: unknown) =>
      fetch(`${fake.url}/__test/release`, { method, headers: { "content-type": "application/json" }, body: JSON.stringify(body) });
    try {
      await control("PUT", { version: "0.29.0", tamper_envelope: true });
      expect(await program.call("update_check")).toEqual({ ok: true, value: "rejected" });
      expect(await program.client.getWindowHandles()).toHaveLength(1);

      await control("PUT", { version: "0.29.0" });
      expect(await program.call("update_check")).toEqual({ ok: true, value: "offered" });
      const checks = fromProgram(apiLog(0)).filter((r) => r.path === "/api/v1/desktop/updates");
      expect(checks.at(-1)!.query).toMatch(/install_id=/);
      const main = await program.client.getWindowHandle();
      const handles = await until("the update window", async () => {
        const list = await program.client.getWindowHandles();
        return list.length === 2 && list;
      });
      await program.client.switchToWindow(handles.find((h) => h !== main)!);
      try {
        const updater = await until("the update window's page", () =>
          program.run<string | null>(
            `arguments[arguments.length - 1](document.readyState === "complete" ? location.pathname + " " + globalThis.__CORVANE_SHELL__?.label : null)`,
          ),
        );
        expect(updater).toBe("/updater updater");
      } finally {
        await program.client.switchToWindow(main);
      }
    } finally {
      await control("DELETE", null);
    }
  });

  test("a restarted program is still signed in: it takes new tokens with the refresh token it kept", async () => {
    const family = [...fake.state.families.values()].find((f) => f.clientId === "corvane-desktop")!;
    const kept = storedEntry("refresh_token");
    expect(kept).toBe(family.refresh);
    const before = fake.state.log.at(-1)?.seq ?? 0;
    await program.close();
    program = await launch();
    await fromTheRoot();
    // The page asks for the session; the program has no access token yet and takes one first.
    const refreshes = await until("the refresh at the server", () => {
      const list = fromProgram(apiLog(before)).filter((r) => r.path === "/api/v1/oauth/token");
      return list.length > 0 && list;
    });
    await program.waitForPath("/");
    if (appFrame) await until("the signed-in frame", () => program.run<boolean>(`arguments[arguments.length - 1](${USER_MENU} !== null)`));
    expect(refreshes.map((r) => r.status)).toEqual([200]);
    expect(refreshes[0]!.body).toContain("grant_type=refresh_token");
    // The server rotated the token, and the program keeps the new one.
    expect(family.spent).toContain(kept);
    expect(storedEntry("refresh_token")).toBe(family.refresh);
    expect(pageTraffic(apiLog(before)).every((r) => r.auth === "bearer")).toBe(true);
  });

  test("signs out, and keeps the server address", async () => {
    const before = fake.state.log.at(-1)?.seq ?? 0;
    if (appFrame) {
      await program.clickByText("button[aria-label]", /^User menu for /);
      await program.clickByText('[role="menuitem"]', "Sign out");
      await program.waitForPath("/login");
    } else {
      console.info("desktop suite: no application frame in the web build; signing out through the bridge's sign_out");
      expect(await program.call("sign_out")).toEqual({ ok: true, value: null });
    }
    const logout = await until("the sign-out at the server", () => apiLog(before).find((r) => r.path === "/api/v1/auth/logout"));
    expect(logout.auth).toBe("bearer");
    const family = [...fake.state.families.values()].find((f) => f.clientId === "corvane-desktop")!;
    expect(family.revoked).toBe(true);

    // The server address stays; the refresh token is gone.
    expect(await program.call("stored_server")).toEqual({ ok: true, value: fake.url });
    expect(storedEntry("server")).toBe(fake.url);
    expect(storedEntry("refresh_token")).toBeNull();
    if (signInScreen) {
      const value = await until("the server field filled with the kept address", () =>
        program.run<string | null>(
          `const input = document.querySelector('input[name="server"]');
           arguments[arguments.length - 1](input && input.value ? input.value : null);`,
        ),
      );
      expect(value).toBe(fake.url);
    }
    // Signed out, a call is answered by the program itself and reaches no server.
    const after = fake.state.log.at(-1)?.seq ?? 0;
    const answer = await program.call("api_request", { request: { method: "GET", path: "/api/v1/auth/session" } });
    expect((answer.value as { status: number }).status).toBe(401);
    expect(pageTraffic(apiLog(after))).toEqual([]);
  });
});
