// What the end-to-end scripts of the real program share: the check log, bounded
// waits, process groups that are all ended on the way out, a free port, an
// Xvfb display, a WebKitWebDriver session and the run itself with its
// deadline.
//
// Plain Node ESM without packages: the scripts run with the system's node.
import { spawn } from "node:child_process";
import { chmodSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { isDeepStrictEqual } from "node:util";

// The program under test, the script's first argument.
export const program = resolve(process.argv[2] ?? "");
export const DRIVER = process.env.WEBKIT_WEBDRIVER ?? "WebKitWebDriver";
const XVFB = process.env.XVFB ?? "Xvfb";

const children = [];
const failures = [];
const cleanUpSteps = [];
let scratch;

export function log(line) {
  process.stdout.write(line + "\n");
}

// ------------------------------------------------------------------ checks

export function check(name, actual, expected) {
  // WebDriver does not keep the order of an object's keys; where the order
  // matters the page hands back JSON text.
  if (isDeepStrictEqual(actual, expected)) {
    log(`ok - ${name}`);
  } else {
    log(`not ok - ${name}\n#   expected ${JSON.stringify(expected)}\n#   received ${JSON.stringify(actual)}`);
    failures.push(name);
  }
}

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Asks `probe` every `every` ms until it answers something true, which it
// returns; after `ms` it throws with the last answer or error.
export async function waitFor(what, probe, ms = 30_000, every = 200) {
  const until = Date.now() + ms;
  let last;
  while (Date.now() < until) {
    try {
      last = await probe();
      if (last) return last;
    } catch (error) {
      last = error.message;
    }
    await sleep(every);
  }
  throw new Error(`${what}: still ${JSON.stringify(last)}`);
}

// ------------------------------------------------------------------ processes

// A process in a group of its own, ended with its group on the way out.
export function start(command, args, options) {
  const child = spawn(command, args, { ...options, detached: true });
  children.push(child);
  child.on("error", (error) => log(`# ${command}: ${error.message}`));
  return child;
}

export const ended = (child) => child.exitCode !== null || child.signalCode !== null;

export function waitForExit(child, ms) {
  if (ended(child)) return Promise.resolve(true);
  return new Promise((done) => {
    const timer = setTimeout(() => done(false), ms);
    child.once("exit", () => {
      clearTimeout(timer);
      done(true);
    });
  });
}

// Ends the process group of `child`: TERM, then KILL if it is still there
// after two seconds.
export async function stop(child) {
  if (ended(child) || child.pid === undefined) return;
  try {
    process.kill(-child.pid, "SIGTERM");
  } catch {}
  if (!(await waitForExit(child, 2000))) {
    try {
      process.kill(-child.pid, "SIGKILL");
    } catch {}
    await waitForExit(child, 2000);
  }
}

// A fresh folder under the system's temporary folder, removed on the way out.
export function makeScratch(prefix) {
  scratch = mkdtempSync(join(tmpdir(), prefix));
  return scratch;
}

// `step` runs on the way out, after the processes have ended and before the
// scratch folder is removed.
export function onCleanUp(step) {
  cleanUpSteps.push(step);
}

// Ends each process group that was started, the latest first, then runs the
// clean-up steps and removes the scratch folder; once, however often asked.
let cleaning;
export function cleanUp() {
  cleaning ??= (async () => {
    for (const child of [...children].reverse()) await stop(child);
    for (const step of cleanUpSteps) step();
    if (scratch) rmSync(scratch, { recursive: true, force: true });
  })();
  return cleaning;
}

export function freePort() {
  return new Promise((done, reject) => {
    const server = createServer();
    server.unref();
    server.on("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => done(port));
    });
  });
}

// Xvfb with the lowest free display, which it writes to file descriptor 3.
export function startXvfb() {
  const xvfb = start(XVFB, ["-displayfd", "3", "-screen", "0", "1600x1000x24", "-nolisten", "tcp", "-noreset"], {
    stdio: ["ignore", "ignore", "pipe", "pipe"],
  });
  let errors = "";
  xvfb.stdio[2].on("data", (chunk) => (errors += chunk));
  return new Promise((done, reject) => {
    let text = "";
    const timer = setTimeout(() => reject(new Error(`Xvfb did not start: ${errors}`)), 20_000);
    xvfb.stdio[3].on("data", (chunk) => {
      text += chunk;
      if (text.includes("\n")) {
        clearTimeout(timer);
        done(`:${text.trim()}`);
      }
    });
    xvfb.on("exit", (code) => {
      clearTimeout(timer);
      reject(new Error(`Xvfb ended with ${code}: ${errors}`));
    });
  });
}

// ------------------------------------------------------------------ environment

// The environment of the program with its own home, on `display`, without a
// session bus (nothing is started on one, and D-Bus calls fail fast) and
// without the accessibility bus. `bin` comes first on the PATH.
export function programEnv({ home, bin, runtime, display }) {
  return {
    PATH: `${bin}:${process.env.PATH}`,
    LANG: "C.UTF-8",
    DISPLAY: display,
    HOME: home,
    XDG_CONFIG_HOME: join(home, ".config"),
    XDG_DATA_HOME: join(home, ".local", "share"),
    XDG_CACHE_HOME: join(home, ".cache"),
    XDG_RUNTIME_DIR: runtime,
    DBUS_SESSION_BUS_ADDRESS: "disabled:",
    NO_AT_BRIDGE: "1",
    GTK_A11Y: "none",
  };
}

// A stand-in for xdg-open at `path` that adds its arguments, one call a line,
// to the file `out`.
export function writeOpenRecorder(path, out) {
  writeFileSync(path, `#!/bin/sh\nprintf '%s\\n' "$*" >> '${out}'\n`);
  chmodSync(path, 0o755);
}

// ------------------------------------------------------------------ WebDriver

let base;
// The id of the current WebDriver session, undefined when there is none.
export let session;

// WebKitWebDriver on a free port, with `env` for itself and the program it
// starts. Their output is kept in `output` for a failure report.
export async function startDriver(env) {
  const port = await freePort();
  base = `http://127.0.0.1:${port}`;
  const child = start(DRIVER, [`--port=${port}`], { env, stdio: ["ignore", "pipe", "pipe"] });
  const driver = { child, output: "" };
  child.stdout.on("data", (chunk) => (driver.output += chunk));
  child.stderr.on("data", (chunk) => (driver.output += chunk));
  return driver;
}

export function logDriverOutput(driver) {
  if (driver.output) log(`# driver and program output:\n${driver.output.replace(/^/gm, "#   ")}`);
}

export async function request(method, path, body, ms = 60_000) {
  const response = await fetch(base + path, {
    method,
    headers: body === undefined ? {} : { "content-type": "application/json; charset=utf-8" },
    body: body === undefined ? undefined : JSON.stringify(body),
    signal: AbortSignal.timeout(ms),
  });
  const reply = await response.json();
  if (!response.ok) {
    const value = reply.value ?? {};
    throw new Error(`${method} ${path}: ${value.error ?? response.status}: ${value.message ?? ""}`);
  }
  return reply.value;
}

// A session that starts the program (or another build of it at `binary`),
// with 20 s for a page script.
export async function startSession(binary = program) {
  const created = await request(
    "POST",
    "/session",
    { capabilities: { alwaysMatch: { "webkitgtk:browserOptions": { binary, args: [] } } } },
    60_000,
  );
  session = created.sessionId;
  await request("POST", `/session/${session}/timeouts`, { script: 20_000 });
  return session;
}

// Ends the session (which closes the program's windows).
export async function endSession(ms) {
  await request("DELETE", `/session/${session}`, undefined, ms);
  session = undefined;
}

// Runs an asynchronous script in the page: `done` is its last argument.
export function run(script, ...args) {
  return request("POST", `/session/${session}/execute/async`, { script, args });
}

// One call through the page bridge: {ok, value} as the page saw it.
export function call(command, args) {
  return run(
    `const done = arguments[arguments.length - 1];
     const [command, args] = arguments;
     globalThis.__CORVANE_SHELL__.invoke(command, args).then(
       (value) => done({ ok: true, value: value === undefined ? "<undefined>" : value }),
       (value) => done({ ok: false, value }));`,
    command,
    args,
  );
}

// ------------------------------------------------------------------ the run

// Runs `main` within CORVANE_E2E_DEADLINE_MS (else `deadlineMs`), cleans up
// also on a signal or the deadline, and exits 1 if `main` threw or a check
// failed, else 0.
export async function runE2E(main, deadlineMs) {
  const DEADLINE_MS = Number(process.env.CORVANE_E2E_DEADLINE_MS ?? deadlineMs);
  let finished = false;
  const deadline = setTimeout(async () => {
    finished = true;
    log(`not ok - the run did not finish within ${DEADLINE_MS} ms`);
    await cleanUp();
    process.exit(1);
  }, DEADLINE_MS);

  for (const signal of ["SIGINT", "SIGTERM", "SIGHUP"]) {
    process.on(signal, async () => {
      await cleanUp();
      process.exit(1);
    });
  }

  let code = 0;
  try {
    await main();
  } catch (error) {
    if (!finished) log(`not ok - ${error.message}`);
    code = 1;
  } finally {
    clearTimeout(deadline);
    await cleanUp();
  }
  if (failures.length) {
    log(`# ${failures.length} check(s) failed: ${failures.join("; ")}`);
    code = 1;
  }
  process.exit(code);
}
