// Child processes of the suites: each started in a process group of its own, and ended with all its
// descendants (found through /proc before the signal, since a killed parent's children move to init).
import { spawn, type ChildProcess, type SpawnOptions } from "node:child_process";
import { existsSync, readdirSync, readFileSync } from "node:fs";
import { createServer } from "node:net";

export interface Started {
  name: string;
  child: ChildProcess;
  pid: number;
  /** Everything it wrote to stderr and stdout, for failure messages. */
  output(): string;
}

const running = new Set<Started>();

// The children run in process groups of their own, so a runner that is ended (a time-out, Ctrl+C)
// would leave them behind: on the way out, whatever still runs is killed with its group.
let hooked = false;
function hookExit(): void {
  if (hooked) return;
  hooked = true;
  const killAll = () => {
    for (const p of running) {
      for (const pid of [-p.pid, ...tree(p.pid)]) {
        try {
          process.kill(pid, "SIGKILL");
        } catch {
          // already gone
        }
      }
    }
  };
  process.once("exit", killAll);
  for (const sig of ["SIGINT", "SIGTERM", "SIGHUP"] as const) {
    process.once(sig, () => {
      killAll();
      process.exit(128 + (sig === "SIGINT" ? 2 : sig === "SIGTERM" ? 15 : 1));
    });
  }
}

export function start(name: string, command: string, args: string[], options: SpawnOptions = {}): Started {
  hookExit();
  const child = spawn(command, args, { stdio: ["ignore", "pipe", "pipe"], ...options, detached: true });
  if (child.pid === undefined) throw new Error(`${name} (${command}) could not be started`);
  let text = "";
  const keep = (chunk: Buffer) => {
    text = (text + chunk.toString()).slice(-20000);
  };
  child.stdout?.on("data", keep);
  child.stderr?.on("data", keep);
  const started: Started = { name, child, pid: child.pid, output: () => text };
  running.add(started);
  child.on("exit", () => running.delete(started));
  return started;
}

function parentOf(pid: number): number | null {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
    // pid (comm) state ppid ... ; comm may hold spaces and parentheses.
    const rest = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
    return Number(rest[1]);
  } catch {
    return null;
  }
}

/** Whether a process still runs (a zombie that nobody reaps counts as ended). */
export function alive(pid: number): boolean {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
    const state = stat.slice(stat.lastIndexOf(")") + 2, stat.lastIndexOf(")") + 3);
    return state !== "Z" && state !== "X";
  } catch {
    return false;
  }
}

/** The process and all its descendants that run now. */
export function tree(root: number): number[] {
  const children = new Map<number, number[]>();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    const pid = Number(entry);
    const parent = parentOf(pid);
    if (parent === null) continue;
    const list = children.get(parent) ?? [];
    list.push(pid);
    children.set(parent, list);
  }
  const out: number[] = [];
  const walk = (pid: number) => {
    out.push(pid);
    for (const c of children.get(pid) ?? []) walk(c);
  };
  if (existsSync(`/proc/${root}`)) walk(root);
  return out.filter(alive);
}

function signal(pid: number, sig: NodeJS.Signals): void {
  try {
    process.kill(pid, sig);
  } catch {
    // already gone
  }
}

async function waitGone(pids: number[], ms: number): Promise<boolean> {
  const end = Date.now() + ms;
  while (pids.some(alive)) {
    if (Date.now() > end) return false;
    await new Promise((r) => setTimeout(r, 50));
  }
  return true;
}

/** Ends a started process, its process group and every descendant: TERM first, KILL after a grace time. */
export async function stop(p: Started | Started["pid"], graceMs = 3000): Promise<void> {
  const pid = typeof p === "number" ? p : p.pid;
  const pids = tree(pid);
  signal(-pid, "SIGTERM");
  for (const d of pids) signal(d, "SIGTERM");
  if (await waitGone(pids, graceMs)) return;
  const left = [...new Set([...pids, ...tree(pid)])].filter(alive);
  signal(-pid, "SIGKILL");
  for (const d of left) signal(d, "SIGKILL");
  await waitGone(left, 2000);
}

/** A free TCP port on the loopback address. */
export function freePort(): Promise<number> {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const address = server.address();
      const port = typeof address === "object" && address ? address.port : 0;
      server.close(() => resolve(port));
    });
  });
}

/** Waits until a condition holds, checking every 50 ms. */
export async function until<T>(what: string, check: () => T | undefined | null | false | Promise<T | undefined | null | false>, ms = 15000): Promise<T> {
  const end = Date.now() + ms;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}
