// End-to-end check of the self-update in the real program under its own Xvfb
// display, against a local release server of this script:
//
// 1. Roll-back: "updates.json" says that the running version is on trial and
//    a signed installer of the previous version is kept. Three starts are
//    counted; the fourth starts the kept installer with "/P /UPDATE /R" and
//    the program ends with code 0.
// 2. Offer (through WebKitWebDriver, with a private D-Bus session bus and
//    gnome-keyring holding the stored server), on a copy of the program:
//    update_check finds a signed offer, the update window shows it, "Install
//    now" downloads with progress, waits while the main window reports
//    pending changes, runs the main window's before-update hook, keeps the
//    roll-back kit, begins the trial and runs the fake installer. That records
//    the state file and the roll-back folder as it starts, then puts the
//    program of the offered version in place of the copy. The program starts
//    again as the new version, whose start is counted; update_healthy ends
//    the trial and removes the kit. Tampered offers never reach the window,
//    and installers that are not the signed release's never run.
// 3. Roll-back of that installation: from the state that the new version's
//    first start left, it starts three more times without reporting healthy;
//    the fourth start runs the kept kit, which puts the previous program back,
//    and the previous version's next start notes the return.
//
//   node update_e2e.mjs <path of corvane-desktop> <path of corvane-desktop-next>
//
// Needs Xvfb, WebKitWebDriver, dbus-daemon, gnome-keyring-daemon and
// secret-tool. Every process it starts is ended before it exits.
import { spawn } from "node:child_process";
import { createHash, createPrivateKey, sign } from "node:crypto";
import { chmodSync, copyFileSync, cpSync, existsSync, mkdirSync, readFileSync, readdirSync, readlinkSync, writeFileSync } from "node:fs";
import { createServer as createHttpServer } from "node:http";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import {
  call,
  check,
  endSession,
  ended,
  log,
  logDriverOutput,
  makeScratch,
  onCleanUp,
  program,
  programEnv,
  request,
  run,
  runE2E,
  session,
  sleep,
  start,
  startDriver,
  startSession,
  startXvfb,
  stop,
  waitFor,
  waitForExit,
  writeOpenRecorder,
} from "./harness.mjs";

const KEYS = resolve(dirname(fileURLToPath(import.meta.url)), "../../../update/keys/test");
const RUNNING = "0.28.1";
const OFFERED = "0.29.0";
// The same program reporting OFFERED.
const nextProgram = resolve(process.argv[3] ?? "");

// ------------------------------------------------------------------ processes

// A private session bus with gnome-keyring's Secret Service, unlocked.
async function startSecretService(env) {
  const bus = start("dbus-daemon", ["--session", "--nofork", "--print-address=1"], {
    env,
    stdio: ["ignore", "pipe", "ignore"],
  });
  const address = await new Promise((done, reject) => {
    let text = "";
    const timer = setTimeout(() => reject(new Error("dbus-daemon did not start")), 10_000);
    bus.stdout.on("data", (chunk) => {
      text += chunk;
      if (text.includes("\n")) {
        clearTimeout(timer);
        done(text.trim());
      }
    });
  });
  const withBus = { ...env, DBUS_SESSION_BUS_ADDRESS: address };
  const keyring = start("gnome-keyring-daemon", ["--foreground", "--unlock", "--components=secrets"], {
    env: withBus,
    stdio: ["pipe", "ignore", "ignore"],
  });
  keyring.stdin.end("corvane-e2e-password");
  return withBus;
}

function runTool(command, args, env, input) {
  return new Promise((done) => {
    const child = spawn(command, args, { env, stdio: ["pipe", "pipe", "pipe"] });
    let out = "";
    child.stdout.on("data", (c) => (out += c));
    child.stderr.on("data", (c) => (out += c));
    const timer = setTimeout(() => child.kill("SIGKILL"), 10_000);
    child.on("exit", (code) => {
      clearTimeout(timer);
      done({ code, out });
    });
    child.stdin.end(input ?? "");
  });
}

// The program's credential entry "server", as its credential store writes it.
async function storeServer(env, server) {
  const service = "app.corvane.desktop";
  return waitFor("the stored server", async () => {
    const stored = await runTool(
      "secret-tool",
      ["store", "--label=Corvane server", "xdg:schema", `${service}.Credential`, "target", `server.${service}`,
       "service", service, "username", "server"],
      env,
      server,
    );
    return stored.code === 0;
  }, 15_000);
}

// ------------------------------------------------------------------ signing

function seeds(file) {
  const out = {};
  for (const line of readFileSync(join(KEYS, file), "utf8").split("\n")) {
    if (!line || line.startsWith("#")) continue;
    const [name, value] = line.trim().split(/\s+/);
    out[name] = value;
  }
  return out;
}

function ed25519(seedHex) {
  const prefix = Buffer.from("302e020100300506032b657004220420", "hex");
  return createPrivateKey({ key: Buffer.concat([prefix, Buffer.from(seedHex, "hex")]), format: "der", type: "pkcs8" });
}

const metadataKey = ed25519(seeds("metadata-seeds.txt")["release-1"]);
const envelopeKey = ed25519(seeds("envelope-seeds.txt")["server-1"]);
const updater = seeds("updater-seed.txt");
const updaterKey = ed25519(updater.seed);

// The standard Base64 of a pre-hashed minisign signature file over the bytes,
// its trusted comment naming `name` as minisign does.
function minisign(bytes, name) {
  const hash = createHash("blake2b512").update(bytes).digest();
  const signature = sign(null, hash, updaterKey);
  const trusted = `timestamp:1700000000\tfile:${name}\thashed`;
  const global = sign(null, Buffer.concat([signature, Buffer.from(trusted)]), updaterKey);
  const file =
    "untrusted comment: signature from minisign secret key\n" +
    Buffer.concat([Buffer.from("ED"), Buffer.from(updater.key_id, "hex"), signature]).toString("base64") +
    `\ntrusted comment: ${trusted}\n` +
    global.toString("base64") +
    "\n";
  return Buffer.from(file).toString("base64");
}

const rfc3339 = (ms) => new Date(ms).toISOString().replace(/\.\d{3}Z$/, "Z");

// A signed release answer; `tamper` names one fault to build in.
function offerFor(installId, base, installer, tamper) {
  const version = tamper === "downgrade" ? "0.27.0" : OFFERED;
  const metadata = JSON.stringify({
    version,
    rollback: false,
    mandatory: false,
    released_at: "2026-12-30T10:00:00Z",
    notes: { en: { new: ["Faster ticket lists"], fixed: ["Drafts keep their signature"] } },
    files: { "linux-x86_64": { size: installer.length + (tamper === "size" ? 1 : 0) } },
  });
  const now = Date.now();
  const envelope = JSON.stringify({
    install_id: tamper === "install_id" ? "00000000-0000-4000-8000-000000000000" : installId,
    target: "linux-x86_64",
    offered_version: version,
    channel: "stable",
    issued_at: rfc3339(now - 60_000),
    expires_at: rfc3339(tamper === "expired" ? now - 1000 : now + 3_600_000),
  });
  return {
    version,
    url: `${base}/files/installer`,
    signature: minisign(
      tamper === "installer_signature" ? Buffer.from("another installer") : installer,
      tamper === "other_release" ? "Corvane-0.20.0-setup" : `Corvane-${version}-setup`,
    ),
    corvane: {
      metadata,
      metadata_signature: sign(null, Buffer.from(metadata), metadataKey).toString("base64"),
      metadata_key: "release-1",
      envelope,
      envelope_signature: sign(null, Buffer.from(envelope), envelopeKey).toString("base64"),
      envelope_key: "server-1",
    },
  };
}

// An installer that writes its program path and arguments, one a line.
function recordingInstaller(out) {
  return Buffer.from(`#!/bin/sh\nprintf '%s\\n' "$0" "$@" > '${out}.part'\nmv '${out}.part' '${out}'\n`);
}

const linesOf = (file) => (existsSync(file) ? readFileSync(file, "utf8").split("\n").filter(Boolean) : null);

// ------------------------------------------------------------------ release server

let releaseServer;
onCleanUp(() => releaseServer?.close());
const served = [];
const release = { tamper: null, installer: Buffer.alloc(0), kit: Buffer.alloc(0), chunkDelay: 0 };

async function startReleaseServer() {
  releaseServer = createHttpServer(async (request, response) => {
    const url = new URL(request.url, "http://127.0.0.1");
    served.push({ path: url.pathname, query: Object.fromEntries(url.searchParams), authorization: request.headers.authorization ?? null });
    const base = `http://127.0.0.1:${releaseServer.address().port}`;
    if (url.pathname === "/api/v1/desktop/updates") {
      const body = JSON.stringify(offerFor(url.searchParams.get("install_id"), base, release.installer, release.tamper));
      response.writeHead(200, { "content-type": "application/json" }).end(body);
    } else if (url.pathname === "/files/installer") {
      // In four pieces, so the window sees the download go on.
      response.writeHead(200, { "content-type": "application/octet-stream", "content-length": release.installer.length });
      const piece = Math.ceil(release.installer.length / 4);
      for (let at = 0; at < release.installer.length; at += piece) {
        response.write(release.installer.subarray(at, at + piece));
        await sleep(release.chunkDelay);
      }
      response.end();
    } else if (url.pathname === `/api/v1/desktop/releases/${RUNNING}/linux-x86_64/package`) {
      response
        .writeHead(200, {
          "content-type": "application/octet-stream",
          "x-updater-signature": minisign(release.kit, `Corvane-${RUNNING}-setup`),
        })
        .end(release.kit);
    } else {
      response.writeHead(404).end();
    }
  });
  await new Promise((done) => releaseServer.listen(0, "127.0.0.1", done));
  return `http://127.0.0.1:${releaseServer.address().port}`;
}

// ------------------------------------------------------------------ environment

let scratch;

function makeHome(name) {
  const home = join(scratch, name);
  const runtime = join(home, "run");
  for (const dir of [home, join(home, ".config"), runtime, join(home, "bin")]) mkdirSync(dir, { recursive: true });
  chmodSync(runtime, 0o700);
  return home;
}

function baseEnv(home, display) {
  return {
    ...programEnv({ home, bin: join(home, "bin"), runtime: join(home, "run"), display }),
    TMPDIR: join(home, "tmp"),
  };
}

const dataDir = (home) => join(home, ".config", "app.corvane.desktop");
const readState = (home) => JSON.parse(readFileSync(join(dataDir(home), "updates.json"), "utf8"));

// ------------------------------------------------------------------ 1. roll-back

async function checkRollBack(display) {
  const home = makeHome("rollback");
  mkdirSync(join(home, "tmp"));
  const env = baseEnv(home, display);
  const record = join(home, "rollback-arguments.txt");
  const kit = recordingInstaller(record);
  const folder = join(dataDir(home), "rollback");
  mkdirSync(folder, { recursive: true });
  const installer = join(folder, "Corvane-0.28.0-setup");
  writeFileSync(installer, kit, { mode: 0o700 });
  writeFileSync(`${installer}.sig`, minisign(kit, "Corvane-0.28.0-setup"));
  writeFileSync(
    join(dataDir(home), "updates.json"),
    JSON.stringify({
      install_id: "6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b",
      skipped: [],
      remind_after: null,
      on_next_launch: null,
      last_version: RUNNING,
      installing: null,
      trial: { version: RUNNING, previous: "0.28.0", starts: 0 },
    }),
  );

  for (let count = 1; count <= 3; ++count) {
    const run = start(program, [], { env, stdio: "ignore" });
    await waitFor(`start ${count} is counted`, () => readState(home).trial?.starts === count);
    check(`start ${count} of the version on trial runs on`, ended(run), false);
    await stop(run);
  }
  check("no installer was started during the first three starts", existsSync(record), false);

  const fourth = start(program, [], { env, stdio: "ignore" });
  const exited = await waitForExit(fourth, 30_000);
  check("the fourth unhealthy start ends the program with code 0", exited && fourth.exitCode, 0);
  const args = await waitFor("the roll-back installer's arguments", () => linesOf(record), 10_000);
  check("the kept installer is started with /P /UPDATE /R", args, [installer, "/P", "/UPDATE", "/R"]);
  const state = readState(home);
  check("the failed version is skipped and stays on trial", { skipped: state.skipped, trial: state.trial?.version }, {
    skipped: [RUNNING],
    trial: RUNNING,
  });
}

// ------------------------------------------------------------------ 2. offer

// The visible text of the current window's page.
const pageText = () => run(`arguments[arguments.length - 1](document.body ? document.body.innerText : "");`);

async function switchTo(handle) {
  await request("POST", `/session/${session}/window`, { handle });
}

// The offered installer: it records, as it starts, its command line, the
// state file and the roll-back folder, then puts the program of the offered
// version in place of the running copy. Where things are comes from the
// environment, which it has from the program.
const offeredInstaller = Buffer.from(`#!/bin/sh
# Corvane ${OFFERED} installer of the update run
set -e
at="$CORVANE_E2E_RECORD/installer.part"
data="$XDG_CONFIG_HOME/app.corvane.desktop"
mkdir -p "$at"
printf '%s\\n' "$0" "$@" > "$at/arguments"
cp "$data/updates.json" "$at/updates.json"
ls -A "$data/rollback" > "$at/rollback" 2>/dev/null || true
cp "$data/rollback/Corvane-${RUNNING}-setup" "$at/kit" 2>/dev/null || true
cp "$CORVANE_E2E_NEXT" "$CORVANE_E2E_PROGRAM.new"
mv "$CORVANE_E2E_PROGRAM.new" "$CORVANE_E2E_PROGRAM"
mv "$at" "$CORVANE_E2E_RECORD/installer"
`);

// The roll-back kit of the running version: it records its command line and
// puts the previous program back.
const keptInstaller = Buffer.from(`#!/bin/sh
# Corvane ${RUNNING} installer, kept for a roll-back
set -e
printf '%s\\n' "$0" "$@" > "$CORVANE_E2E_RECORD/rollback.part"
cp "$CORVANE_E2E_PREVIOUS" "$CORVANE_E2E_PROGRAM.new"
mv "$CORVANE_E2E_PROGRAM.new" "$CORVANE_E2E_PROGRAM"
mv "$CORVANE_E2E_RECORD/rollback.part" "$CORVANE_E2E_RECORD/rollback"
`);

// A copy of `from` as the program of a home, and the environment that tells
// the fake installers where things are.
function installProgram(home, from) {
  const copy = join(home, "app", "corvane-desktop");
  mkdirSync(join(home, "app"), { recursive: true });
  mkdirSync(join(home, "record"), { recursive: true });
  copyFileSync(from, copy);
  chmodSync(copy, 0o755);
  return {
    copy,
    env: {
      CORVANE_E2E_PROGRAM: copy,
      CORVANE_E2E_NEXT: nextProgram,
      CORVANE_E2E_PREVIOUS: program,
      CORVANE_E2E_RECORD: join(home, "record"),
    },
  };
}

// The ids of running processes started from the file at `path` (not from a
// file that has since been replaced there).
function runningFrom(path) {
  const out = [];
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (readlinkSync(`/proc/${entry}/exe`) === path) out.push(Number(entry));
    } catch {}
  }
  return out;
}

// Ends the processes started from `path` that nobody here started (the
// program's own restart), and waits until they are gone.
async function stopRunningFrom(path) {
  for (const pid of runningFrom(path)) {
    try {
      process.kill(pid, "SIGTERM");
    } catch {}
  }
  await waitFor(`no program running from ${path}`, () => runningFrom(path).length === 0, 20_000);
}

const sameFile = (a, b) => readFileSync(a).equals(readFileSync(b));

async function checkOffer(display, server) {
  const home = makeHome("offer");
  mkdirSync(join(home, "tmp"));
  const { copy, env: installEnv } = installProgram(home, program);
  const record = join(home, "record");
  const opened = join(home, "opened.txt");
  writeOpenRecorder(join(home, "bin", "xdg-open"), opened);
  release.installer = offeredInstaller;
  release.kit = keptInstaller;
  release.chunkDelay = 150;

  const env = await startSecretService({ ...baseEnv(home, display), ...installEnv, CORVANE_AUTOMATION: "1" });
  await storeServer(env, server);

  let driver = await startDriver(env);
  const openSession = async () => {
    await waitFor("WebKitWebDriver", async () => (await request("GET", "/status", undefined, 2000))?.ready !== false, 20_000);
    await startSession(copy);
    await waitFor("the main window's page", () =>
      run(`arguments[arguments.length - 1](document.readyState === "complete" && typeof globalThis.__CORVANE_SHELL__ === "object");`),
    );
  };
  try {
    await openSession();
    const [mainHandle] = await request("GET", `/session/${session}/window/handles`);

    // Tampered answers: each is rejected and no window opens.
    for (const tamper of ["install_id", "expired", "downgrade"]) {
      release.tamper = tamper;
      check(`a tampered offer (${tamper}) is rejected`, await call("update_check", {}), { ok: true, value: "rejected" });
    }
    check("no update window for tampered offers", (await request("GET", `/session/${session}/window/handles`)).length, 1);

    // The offer for this installation, stable channel.
    const asked = served.filter((r) => r.path === "/api/v1/desktop/updates").at(-1);
    check("the offer is asked for this installation, stable channel", {
      target: asked.query.target,
      current_version: asked.query.current_version,
      channel: asked.query.channel,
      install_id: asked.query.install_id === readState(home).install_id,
    }, { target: "linux-x86_64", current_version: RUNNING, channel: "stable", install_id: true });

    const mainButton = async (count) => {
      const buttons = await waitFor(`the offer view's ${count} choices`, async () => {
        const found = await request("POST", `/session/${session}/elements`, { using: "css selector", value: "main button" });
        return found.length === count ? found : null;
      }, 10_000).catch(async (error) => {
        log(`# page: ${JSON.stringify(await pageText())}`);
        log(`# details: ${JSON.stringify(await call("update_details", { language: "en" }))}`);
        log(`# served: ${JSON.stringify(served.map((r) => r.path))}`);
        throw error;
      });
      return Object.values(buttons.at(-1))[0];
    };
    const downloads = () => served.filter((r) => r.path === "/files/installer").length;

    // Offers whose installer is not the signed release's are shown, but the
    // installer never runs: the download fails. The first opens the window;
    // each later one is tried with "Retry".
    let updaterHandle;
    for (const tamper of ["installer_signature", "other_release", "size"]) {
      await switchTo(mainHandle);
      release.tamper = tamper;
      check(`a signed offer is offered (${tamper})`, await call("update_check", {}), { ok: true, value: "offered" });
      if (!updaterHandle) {
        const handles = await waitFor("the update window", async () => {
          const all = await request("GET", `/session/${session}/window/handles`);
          return all.length === 2 ? all : null;
        });
        updaterHandle = handles.find((h) => h !== mainHandle);
        await switchTo(updaterHandle);
        const label = await run(`arguments[arguments.length - 1](globalThis.__CORVANE_SHELL__.label);`);
        check("the update window's bridge names its window", label, "updater");
        const shown = await waitFor("the offer in the update window", async () => {
          const text = await pageText();
          return text.includes("Faster ticket lists") ? text : null;
        });
        check("the update window shows the offered version", shown.includes(OFFERED), true);
      } else {
        check("the update window is not opened twice", (await request("GET", `/session/${session}/window/handles`)).length, 2);
        await switchTo(updaterHandle);
      }
      const before = downloads();
      await request("POST", `/session/${session}/element/${await mainButton(4)}/click`, {});
      const failed = await waitFor(`the failed download (${tamper})`, async () => {
        const progress = (await call("update_progress", {})).value;
        return downloads() > before && progress.state === "failed" ? progress : null;
      });
      check(`an installer that is not the release's fails the download (${tamper})`, failed.error, "download_failed");
      await waitFor("the failure on the page", async () => {
        const text = await pageText();
        return text.includes("download_failed") ? true : text;
      }, 10_000);
      check(`the refused installer never ran (${tamper})`, existsSync(join(record, "installer")), false);
    }

    // A sound offer replaces it; the window is only shown again.
    await switchTo(mainHandle);
    release.tamper = null;
    check("the sound offer is offered", await call("update_check", {}), { ok: true, value: "offered" });
    check("the update window is not opened twice", (await request("GET", `/session/${session}/window/handles`)).length, 2);

    // The main window saves its work when asked, and reports pending changes.
    await run(`const done = arguments[arguments.length - 1];
      globalThis.__corvaneBeforeUpdate = () => { globalThis.__CORVANE_SHELL__.invoke("open_link", { url: "https://hook.example/saved" }); };
      globalThis.__CORVANE_SHELL__.invoke("update_activity", { busy: true }).then(() => done(true), () => done(false));`);

    // "Retry": the main button of the offer view, now for the sound offer.
    await switchTo(updaterHandle);
    const before = downloads();
    await request("POST", `/session/${session}/element/${await mainButton(4)}/click`, {});
    const seen = new Set();
    await waitFor("the progress reaches waiting", async () => {
      const progress = (await call("update_progress", {})).value;
      seen.add(progress.state);
      return downloads() > before && progress.state === "waiting";
    });
    check("the download was followed", seen.has("downloading") || seen.has("waiting"), true);
    const waiting = (await call("update_progress", {})).value;
    check("the whole installer was received while the main window is busy", {
      state: waiting.state, downloaded: waiting.downloaded, total: waiting.total,
    }, { state: "waiting", downloaded: release.installer.length, total: release.installer.length });
    const waitingText = ["Waiting for sending to finish…", "Ждём окончания отправки…", "Warten, bis das Senden abgeschlossen ist…"];
    const waitShown = await waitFor("the wait on the page", async () => {
      const text = await pageText();
      return waitingText.some((t) => text.includes(t));
    }).catch(() => false);
    check("the update window shows the wait for pending changes", waitShown, true);
    check("the installer was downloaded four times", downloads(), 4);

    await switchTo(mainHandle);
    check("the installer does not run while changes are pending", existsSync(join(record, "installer")), false);
    await call("update_activity", { busy: false });

    // What held when the installer started.
    const at = await waitFor("the installer's record", () => existsSync(join(record, "installer")) && join(record, "installer"), 60_000);
    const args = linesOf(join(at, "arguments"));
    check("the fake installer is started in passive mode", args.slice(1), ["/P", "/UPDATE"]);
    check("the installer is stored as Corvane-0.29.0-setup", args[0].endsWith("/Corvane-0.29.0-setup"), true);
    const started = JSON.parse(readFileSync(join(at, "updates.json"), "utf8"));
    check("the trial of the new version is begun before the installer runs", started.trial, {
      version: OFFERED, previous: RUNNING, starts: 0,
    });
    check("the installation is noted before the installer runs", started.installing?.version, OFFERED);
    check("the roll-back kit of the running version is kept before the installer runs", {
      files: linesOf(join(at, "rollback")),
      kit: existsSync(join(at, "kit")) && readFileSync(join(at, "kit")).equals(release.kit),
    }, { files: [`Corvane-${RUNNING}-setup`, `Corvane-${RUNNING}-setup.sig`], kit: true });
    check("the before-update hook ran in the main window", await waitFor("the hook", () => linesOf(opened), 10_000), [
      "https://hook.example/saved",
    ]);
    check("the kit is fetched without authorization", served.filter((r) => r.path.startsWith("/api/v1/desktop/releases/")).map((r) => r.authorization), [null]);

    // The program starts again, now as the new version: its first start of
    // the trial is counted and the installation is done.
    const relaunched = await waitFor("the new version's first start", () => {
      const state = readState(home);
      return state.last_version === OFFERED && state.trial?.starts === 1 ? state : null;
    }, 60_000);
    check("the program was replaced by the new version", sameFile(copy, nextProgram), true);
    check("the new version runs from the program's file", runningFrom(copy).length, 1);
    check("the new version's first start is counted", relaunched.trial, { version: OFFERED, previous: RUNNING, starts: 1 });
    check("the installation is done", relaunched.installing, null);
    check("the kit stays during the trial", existsSync(join(dataDir(home), "rollback", `Corvane-${RUNNING}-setup`)), true);

    // The state that the first start left, for the roll-back below.
    await stopRunningFrom(copy);
    await stop(driver.child);
    const snapshot = join(scratch, "after-install");
    cpSync(dataDir(home), snapshot, { recursive: true });

    // The next start reports healthy: the trial ends and the kit goes.
    driver = await startDriver(env);
    await openSession();
    await waitFor("the new version's second start", () => readState(home).trial?.starts === 2);
    check("update_healthy answers null", await call("update_healthy", {}), { ok: true, value: null });
    const healthy = await waitFor("the end of the trial", () => {
      const state = readState(home);
      return state.trial === null && !existsSync(join(dataDir(home), "rollback")) ? state : null;
    }, 10_000).catch(() => null);
    check("update_healthy ends the trial and removes the kept installer", healthy !== null, true);
    return snapshot;
  } catch (error) {
    logDriverOutput(driver);
    throw error;
  } finally {
    if (session) await endSession(10_000).catch(() => {});
  }
}

// ------------------------------------------------------------------ 3. roll-back of the installation

async function checkInstalledRollBack(display, snapshot) {
  const home = makeHome("unhealthy");
  mkdirSync(join(home, "tmp"));
  const { copy, env: installEnv } = installProgram(home, nextProgram);
  const record = join(home, "record");
  cpSync(snapshot, dataDir(home), { recursive: true });
  const env = { ...baseEnv(home, display), ...installEnv };

  for (let count = 2; count <= 3; ++count) {
    const run = start(copy, [], { env, stdio: "ignore" });
    await waitFor(`unhealthy start ${count} is counted`, () => readState(home).trial?.starts === count);
    check(`unhealthy start ${count} of the new version runs on`, ended(run), false);
    await stop(run);
  }
  const fourth = start(copy, [], { env, stdio: "ignore" });
  const exited = await waitForExit(fourth, 30_000);
  check("the fourth unhealthy start of the installed version ends with code 0", exited && fourth.exitCode, 0);
  const args = await waitFor("the kept kit's run", () => linesOf(join(record, "rollback")), 20_000);
  check("the kept kit runs with /P /UPDATE /R", args, [
    join(dataDir(home), "rollback", `Corvane-${RUNNING}-setup`), "/P", "/UPDATE", "/R",
  ]);
  check("the kit put the previous program back", sameFile(copy, program), true);
  const after = readState(home);
  check("the failed version is skipped and stays on trial", { skipped: after.skipped, trial: after.trial?.version }, {
    skipped: [OFFERED],
    trial: OFFERED,
  });

  // The previous version starts again and notes the return.
  const back = start(copy, [], { env, stdio: "ignore" });
  const returned = await waitFor("the return to the previous version", () => {
    const state = readState(home);
    return state.last_version === RUNNING && state.trial === null && !existsSync(join(dataDir(home), "rollback"))
      ? state
      : null;
  }, 30_000).catch(() => null);
  check("the previous version ends the trial and removes the kit", returned !== null, true);
  check("the failed version stays skipped", returned?.skipped, [OFFERED]);
  await stop(back);
}

// ------------------------------------------------------------------ main

async function main() {
  if (!program || !existsSync(program)) throw new Error(`no program at ${program}`);
  if (!existsSync(nextProgram)) throw new Error(`no program of the next version at ${nextProgram}`);
  scratch = makeScratch("corvane-update-e2e-");
  const display = await startXvfb();
  log(`# Xvfb on ${display}`);
  const server = await startReleaseServer();
  const only = process.env.CORVANE_E2E_ONLY;
  if (!only || only === "rollback") await checkRollBack(display);
  if (!only || only === "offer") {
    const snapshot = await checkOffer(display, server);
    await checkInstalledRollBack(display, snapshot);
  }
}

await runE2E(main, 480_000);
