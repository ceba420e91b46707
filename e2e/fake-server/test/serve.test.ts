import { mkdirSync, mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterEach, describe, expect, it } from "vitest";
import WebSocket from "ws";
import { FakeClient } from "../src/client.js";
import { SEED_USERS } from "../src/seed.js";
import { startFakeServer, type RunningFakeServer } from "../src/serve.js";

let server: RunningFakeServer | null = null;
afterEach(async () => {
  await server?.close();
  server = null;
});

function open(url: string, cookie?: string) {
  const ws = new WebSocket(url.replace("http:", "ws:") + "/api/v1/events", { headers: cookie ? { cookie } : {} });
  const messages: unknown[] = [];
  const closed = new Promise<number>((resolve) => ws.on("close", (code) => resolve(code)));
  ws.on("message", (data) => messages.push(JSON.parse(data.toString())));
  return { ws, messages, closed };
}

async function until(check: () => boolean, ms = 3000) {
  const end = Date.now() + ms;
  while (!check()) {
    if (Date.now() > end) throw new Error("timed out");
    await new Promise((r) => setTimeout(r, 20));
  }
}

describe("events WebSocket", () => {
  it("says ready, wakes the feed on every change, and closes with 4001 at logout", async () => {
    server = await startFakeServer({ webDist: null });
    const c = FakeClient.remote(server.url);
    await c.login(SEED_USERS.admin);
    const feed = open(server.url, c.cookie!);
    await until(() => feed.messages.length === 1);
    expect(feed.messages[0]).toEqual({ type: "ready" });
    await FakeClient.remote(server.url).post("/__test/colleague", { action: "notify", user: SEED_USERS.admin });
    await until(() => feed.messages.length === 2);
    expect(feed.messages[1]).toEqual({ type: "changed" });
    await c.post("/api/v1/auth/logout");
    expect(await feed.closed).toBe(4001);
  });

  it("closes an unauthenticated channel with 4001", async () => {
    server = await startFakeServer({ webDist: null });
    expect(await open(server.url).closed).toBe(4001);
  });
});

describe("web build", () => {
  it("serves files, falls back to the start page, and sends the browser policy", async () => {
    const dist = mkdtempSync(join(tmpdir(), "corvane-dist-"));
    mkdirSync(join(dist, "assets"));
    writeFileSync(join(dist, "index.html"), "<!doctype html><div id=root></div>");
    writeFileSync(join(dist, "assets", "index-abc.js"), "console.log(1)");
    writeFileSync(join(tmpdir(), "secret.txt"), "outside");
    server = await startFakeServer({ webDist: dist });
    const get = (p: string) => fetch(server!.url + p);
    const script = await get("/assets/index-abc.js");
    expect(script.headers.get("content-type")).toBe("text/javascript; charset=utf-8");
    for (const p of ["/oauth/consent?client_id=x", "/settings/people", "/../secret.txt", "/%2e%2e/secret.txt"]) {
      const page = await get(p);
      expect(await page.text()).toContain('<div id=root>');
    }
    const csp = (await get("/")).headers.get("content-security-policy")!;
    expect(csp).toContain("script-src 'self'");
    expect(csp).toContain(`connect-src 'self' ws://127.0.0.1:${server.port}`);
    expect(csp).toContain("style-src 'self'");
    expect(csp).not.toContain("unsafe-inline");
    expect((await get("/api/v1/nothing-here")).status).toBe(401);
  });
});
