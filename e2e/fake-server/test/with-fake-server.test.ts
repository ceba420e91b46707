// scripts/with-fake-server (what `CORVANE_FAKE_SERVER=1 scripts/run` runs the program with): the
// fake server answers while the command runs and is gone with it, however the command ends; a
// port that is already taken stops the run before the command starts.
import { spawn } from "node:child_process";
import { existsSync, mkdtempSync, readdirSync, readFileSync } from "node:fs";
import { createServer, connect } from "node:net";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { describe, expect, it } from "vitest";

const script = resolve(import.meta.dirname, "../../../scripts/with-fake-server");

async function freePort(): Promise<number> {
  const server = createServer();
  await new Promise<void>((done) => server.listen(0, "127.0.0.1", done));
  const port = (server.address() as { port: number }).port;
  await new Promise<void>((done) => server.close(() => done()));
  return port;
}

function listening(port: number): Promise<boolean> {
  return new Promise((done) => {
    const socket = connect({ host: "127.0.0.1", port });
    socket.once("connect", () => {
      socket.destroy();
      done(true);
    });
    socket.once("error", () => done(false));
  });
}

/** Processes started on behalf of the given script run (the server and its helpers carry its pid). */
function processesOf(scriptPid: number): number[] {
  const mark = `CORVANE_PARENT_PID=${scriptPid}`;
  const found: number[] = [];
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (readFileSync(`/proc/${entry}/environ`, "latin1").split("\0").includes(mark)) found.push(Number(entry));
    } catch {
      // Gone already, or not ours to read.
    }
  }
  return found;
}

interface Run {
  pid: number;
  ended: Promise<{ code: number | null; signal: NodeJS.Signals | null; stderr: string }>;
}

function run(port: number, command: string): Run {
  const child = spawn(script, ["bash", "-c", command], {
    env: { ...process.env, PORT: String(port) },
    // Its own process group, as a terminal gives it: Ctrl+C goes to the whole group.
    detached: true,
    stdio: ["ignore", "ignore", "pipe"],
  });
  let stderr = "";
  child.stderr.on("data", (chunk: Buffer) => (stderr += chunk.toString()));
  const ended = new Promise<{ code: number | null; signal: NodeJS.Signals | null; stderr: string }>((done) =>
    child.once("exit", (code, signal) => done({ code, signal, stderr })),
  );
  return { pid: child.pid!, ended };
}

describe("scripts/with-fake-server", { timeout: 120_000 }, () => {
  it.each([
    ["the command ends well", "exit 0", 0],
    ["the command fails (the program could not open its window)", "exit 3", 3],
  ])("when %s: the server answered meanwhile, the status is the command's and nothing is left", async (_, end, status) => {
    const port = await freePort();
    const dir = mkdtempSync(join(tmpdir(), "with-fake-server-"));
    const answered = join(dir, "answered");
    const ask = `fetch("http://127.0.0.1:${port}/api/v1/auth/session").then((r) => require("fs").writeFileSync(${JSON.stringify(answered)}, String(r.status)))`;
    const { pid, ended } = run(port, `node -e '${ask}' || true; ${end}`);
    const result = await ended;
    expect(result.code, result.stderr).toBe(status);
    expect(existsSync(answered) && readFileSync(answered, "utf8")).toBe("401");
    await expect.poll(() => processesOf(pid), { timeout: 30_000 }).toEqual([]);
    expect(await listening(port)).toBe(false);
  });

  it("Ctrl+C during the run ends the server as well", async () => {
    const port = await freePort();
    const dir = mkdtempSync(join(tmpdir(), "with-fake-server-"));
    const started = join(dir, "started");
    const { pid, ended } = run(port, `touch '${started}'; sleep 120`);
    await expect.poll(() => existsSync(started), { timeout: 90_000 }).toBe(true);
    expect(await listening(port)).toBe(true);
    expect(processesOf(pid).length).toBeGreaterThan(0);
    process.kill(-pid, "SIGINT");
    const result = await ended;
    expect(result.code).toBe(130);
    await expect.poll(() => processesOf(pid), { timeout: 30_000 }).toEqual([]);
    expect(await listening(port)).toBe(false);
  });

  it("a port already taken is named, and the command does not run", async () => {
    const other = createServer();
    await new Promise<void>((done) => other.listen(0, "127.0.0.1", done));
    const port = (other.address() as { port: number }).port;
    const dir = mkdtempSync(join(tmpdir(), "with-fake-server-"));
    const ran = join(dir, "ran");
    try {
      const result = await run(port, `touch '${ran}'`).ended;
      expect(result.code).toBe(1);
      expect(result.stderr).toContain(`port ${port} is already in use`);
      expect(existsSync(ran)).toBe(false);
    } finally {
      await new Promise<void>((done) => other.close(() => done()));
    }
  });
});
