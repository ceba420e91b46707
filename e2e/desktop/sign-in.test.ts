// The real program's session road against the fake server: sign-in through the system browser
// and the loopback listener, the inbox, every API call carrying the bearer token while no token
// ever reaches the page, and sign-out keeping the server address.
//
// The steps build on each other and run in order in one private desktop. Screens that the web
// build does not hold yet are stood in for by the bridge call or request they would make.
import { execFileSync } from "node:child_process";
import { afterAll, beforeAll, describe, expect, test } from "vitest";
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
const consentScreen = webBuildHasRoute("/oauth/consent") && webBuildHas("Allow");
const appFrame = webBuildHas("User menu for {name}");
const inbox = webBuildHas("Groups and saved searches");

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

beforeAll(async () => {
  const binary = desktopBinary();
  const driver = webDriverPath();
  if (!binary || !driver) throw new Error("no desktop program or WebKitWebDriver (see the suite's set-up)");
  fake = await startFakeServer({ webDist: WEB_DIST });
  desktop = await startDesktopEnvironment();
  consentBrowser = await ConsentBrowser.launch();
  program = await startProgram(desktop, binary, driver);
  // The page in English: the stored language choice, then the start again.
  await until("the start page", () =>
    program
      .run<boolean>(`arguments[arguments.length - 1](document.readyState === "complete" && typeof globalThis.__CORVANE_SHELL__ === "object")`)
      .catch(() => false),
  );
  await program.run(`localStorage.setItem("corvane.locale", "en"); arguments[arguments.length - 1](true);`);
  await program.client.refresh();
  await until("the start page in English", () =>
    program
      .run<boolean>(`arguments[arguments.length - 1](document.readyState === "complete" && document.documentElement.lang === "en")`)
      .catch(() => false),
  );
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
    await program.waitForPath(signInScreen ? "/login" : "/", 15_000);
  });

  test("signs in through the system browser and the loopback listener", async () => {
    expect(await program.call("stored_server")).toEqual({ ok: true, value: null });
    // Should the start have gone astray (the test above says so), the application's root leads on.
    if (new URL(await program.location()).pathname !== "/login") {
      await program.run(`setTimeout(() => location.replace("/"), 0); arguments[arguments.length - 1](true);`);
    }
    if (signInScreen) {
      await program.waitForPath("/login");
      await program.type('input[name="server"]', fake.url);
      await program.click('button[type="submit"]');
    } else {
      console.info("desktop suite: no desktop sign-in screen in the web build; signing in through the bridge's sign_in");
      await program.run(
        `globalThis.__e2eSignIn = globalThis.__CORVANE_SHELL__.invoke("sign_in", { server: arguments[0] });
         arguments[arguments.length - 1](true);`,
        fake.url,
      );
    }

    // The program hands the consent address to the system opener.
    const opened = await until("the consent address at the system opener", () =>
      desktop.opened().find((a) => a.startsWith(`${fake.url}/oauth/consent?`)),
    );
    consent = new URL(opened);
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

    if (!signInScreen) {
      const result = await program.run<string>(
        `const done = arguments[arguments.length - 1];
         globalThis.__e2eSignIn.then((v) => done(JSON.stringify({ ok: true, v })), (e) => done(JSON.stringify({ ok: false, e })));`,
      );
      expect(JSON.parse(result)).toEqual({ ok: true, v: null });
    }
    // The credential store holds the server address and the refresh token the server issued.
    expect(storedEntry("server")).toBe(fake.url);
    const family = [...fake.state.families.values()].find((f) => f.clientId === "corvane-desktop")!;
    expect(storedEntry("refresh_token")).toBe(family.refresh);
  });

  test("reaches the inbox, signed in as the person who allowed", async () => {
    const person = fake.state.person(USER)!;
    await program.waitForPath("/");
    if (!appFrame) {
      console.info("desktop suite: no application frame in the web build; checking the session through api_request");
      const answer = await program.call("api_request", { request: { method: "GET", path: "/api/v1/auth/session" } });
      expect((answer.value as { status: number }).status).toBe(200);
      return;
    }
    const menu = await until("the signed-in frame", () =>
      program.run<string | null>(
        `const done = arguments[arguments.length - 1];
         const button = [...document.querySelectorAll("button[aria-label]")].find((b) => b.getAttribute("aria-label").startsWith("User menu for "));
         done(button ? button.getAttribute("aria-label") : null);`,
      ),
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
    expect(apiLog(before).map((r) => `${r.method} ${r.path} ${r.auth}`)).toEqual(["GET /api/v1/auth/session bearer"]);

    const calls = fromProgram(apiLog(signedInAt));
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
    expect(fromProgram(apiLog(0)).filter((r) => r.seq < signedInAt && r.path !== "/api/v1/oauth/token")).toEqual([]);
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
    expect(fromProgram(apiLog(after))).toEqual([]);
  });
});
