// End-to-end check of the real program: starts corvane-desktop under its own
// Xvfb display through WebKitWebDriver (automation on through
// CORVANE_AUTOMATION=1) and, from the page of the main window, calls a
// granted command, an unknown command, a command of the update window and
// commands with bad arguments, checking each answer; then checks that the
// start page is served with the content-security policy (an inline script
// does not run) and that a download made by the page reaches its channel.
//
//   node bridge_e2e.mjs <path of corvane-desktop>
//
// Needs Xvfb and WebKitWebDriver (packages xvfb and webkit2gtk-driver). Every
// process it starts is ended before it exits, also on failure or time-out.
import { mkdirSync, writeFileSync, chmodSync, readFileSync, existsSync } from "node:fs";
import { join } from "node:path";
import {
  call,
  check,
  endSession,
  ended,
  log,
  logDriverOutput,
  makeScratch,
  program,
  programEnv,
  request,
  run,
  runE2E,
  session,
  sleep,
  startDriver,
  startSession,
  startXvfb,
  waitFor as waitUntil,
  writeOpenRecorder,
} from "./harness.mjs";

// The page is asked every quarter of a second.
const waitFor = (what, probe, ms) => waitUntil(what, probe, ms, 250);

// ------------------------------------------------------------------ WebDriver

async function waitForDriver(driver) {
  const until = Date.now() + 20_000;
  while (Date.now() < until) {
    if (ended(driver.child)) throw new Error("WebKitWebDriver ended at start");
    try {
      const status = await request("GET", "/status", undefined, 2000);
      if (status && status.ready !== false) return;
    } catch {}
    await sleep(200);
  }
  throw new Error("WebKitWebDriver did not answer");
}

// The file the recorder of opened links and folders writes to.
let opened;

async function checkBridge() {
  const shape = await run(`const done = arguments[arguments.length - 1];
    const shell = globalThis.__CORVANE_SHELL__;
    done({ frozen: Object.isFrozen(shell), invoke: typeof shell.invoke,
           createChannel: typeof shell.createChannel, label: shell.label });`);
  // The application scheme is a secure context.
  const secure = await run(`arguments[arguments.length - 1]({ secure: window.isSecureContext,
    uuid: typeof crypto.randomUUID === "function" && /^[0-9a-f-]{36}$/.test(crypto.randomUUID()),
    clipboard: typeof navigator.clipboard === "object" });`);
  check("the application's pages are a secure context", secure, { secure: true, uuid: true, clipboard: true });
  check("the bridge object is frozen and names its window", shape, {
    frozen: true,
    invoke: "function",
    createChannel: "function",
    label: "main",
  });

  // Granted commands of the main window, answered by their bodies.
  check("granted: reveal_download of an id never given", await call("reveal_download", { id: 7 }), {
    ok: false,
    value: { code: "not_found" },
  });
  check("granted: open_link refuses a file link", await call("open_link", { url: "file:///etc/passwd" }), {
    ok: false,
    value: { code: "refused" },
  });

  // Names no permission set holds, and commands of the update window.
  for (const name of ["no_such_command", "Sign_in", "sign_in "]) {
    check(`unknown command ${JSON.stringify(name)}`, await call(name, {}), {
      ok: false,
      value: `Command ${name} not allowed by ACL`,
    });
  }
  for (const [name, args] of [
    ["update_details", { language: "en" }],
    ["update_install", {}],
  ]) {
    check(`command of the update window: ${name}`, await call(name, args), {
      ok: false,
      value: `Command ${name} not allowed by ACL`,
    });
  }

  // Arguments the window shell cannot read.
  const prefix = "invalid args `id` for command `reveal_download`: ";
  check("bad argument: negative id", await call("reveal_download", { id: -1 }), {
    ok: false,
    value: prefix + "invalid value: integer `-1`, expected u64",
  });
  check("bad argument: id as text", await call("reveal_download", { id: "7" }), {
    ok: false,
    value: prefix + 'invalid type: string "7", expected u64',
  });
  check("bad argument: id missing", await call("reveal_download", {}), {
    ok: false,
    value: prefix + "command reveal_download missing required key id",
  });
  check("bad argument: channel with a minus sign", await call("watch_downloads", { onSaved: "__CHANNEL__:-1" }), {
    ok: false,
    value: "invalid channel value `__CHANNEL__:-1`, expected a string in the `__CHANNEL__:ID` format",
  });
}

// A post to the message handler that does not come from the bridge script
// (it lacks the script's token), from the application's page or from a page
// elsewhere.
function postDirectly() {
  return run(`const done = arguments[arguments.length - 1];
    const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.corvane;
    if (!handler) { done("no handler"); return; }
    handler.postMessage({ token: "0123456789abcdef0123456789abcdef", command: "reveal_download", args: "{\\"id\\":1}" })
      .then((reply) => done(JSON.parse(reply)), (e) => done("failed: " + e));`);
}

async function checkPermissions() {
  // The application's pages may notify without a question (they do so from
  // the background, where WebKit would not let them ask); a request made on
  // a click is answered at once.
  await run(`const done = arguments[arguments.length - 1];
    globalThis.__corvanePermission = "not asked";
    const button = document.createElement("button");
    button.id = "corvane-e2e-notify";
    button.textContent = "notify";
    button.style.cssText = "position:fixed;left:0;top:40px;z-index:2147483647;padding:8px";
    button.addEventListener("click", () => {
      globalThis.__corvanePermission = "pending";
      Notification.requestPermission().then((p) => { globalThis.__corvanePermission = p; });
    });
    document.body.appendChild(button);
    done(true);`);
  const element = await request("POST", `/session/${session}/element`, {
    using: "css selector",
    value: "#corvane-e2e-notify",
  });
  await request("POST", `/session/${session}/element/${Object.values(element)[0]}/click`, {});
  const asked = await waitFor("the notification answer", () =>
    run(`const done = arguments[arguments.length - 1];
      done(globalThis.__corvanePermission === "pending" ? null
        : { permission: Notification.permission, answer: globalThis.__corvanePermission });`), 10_000);
  check("the application's pages may notify", asked, { permission: "granted", answer: "granted" });
}

async function checkForeignCallers() {
  check("a call without the bridge's token is refused", await postDirectly(), {
    ok: false,
    value: "Command reveal_download not allowed by ACL",
  });
  await request("POST", `/session/${session}/url`, { url: "about:blank" });
  const bridge = await run(`arguments[arguments.length - 1](typeof globalThis.__CORVANE_SHELL__);`);
  check("a page elsewhere has no bridge", bridge, "undefined");
  check("a page elsewhere can call nothing", await postDirectly(), {
    ok: false,
    value: "Command reveal_download not allowed by ACL",
  });
  // Nor can it open the system browser: its window.open reaches nobody. The
  // hook runs as the page asks, so once the application's page is back and
  // its own link has been opened, the foreign one would be there before it.
  const before = openedLines().length;
  await run(`const done = arguments[arguments.length - 1];
    window.open("https://example.com/from-elsewhere"); done(true);`);
  await request("POST", `/session/${session}/url`, { url: "corvane://localhost/index.html" });
  await waitFor("the application's page again", () =>
    run(`arguments[arguments.length - 1](document.readyState === "complete" &&
      typeof globalThis.__CORVANE_SHELL__ === "object" ? true : null);`));
  check("granted: open_link from the application's page", await call("open_link", { url: "https://example.com/marker" }), {
    ok: true,
    value: null,
  });
  await waitFor("the marker link", () => openedLines().length > before);
  check("a page elsewhere opens no link with window.open", openedLines().slice(before), ["https://example.com/marker"]);
}

async function checkPolicy() {
  // The header as the application scheme sends it.
  const header = await run(`const done = arguments[arguments.length - 1];
    fetch("/index.html").then((r) => done(r.headers.get("content-security-policy")), (e) => done("fetch: " + e));`);
  const directives = Object.fromEntries(
    String(header)
      .split(";")
      .map((d) => d.trim().split(/\s+/))
      .map(([name, ...sources]) => [name, sources.join(" ")]),
  );
  // The shell adds a fresh nonce for its own script and style to each page.
  const nonce = /^'nonce-[0-9a-f]{32}'$/;
  const [scriptSelf, scriptNonce, ...scriptRest] = String(directives["script-src"]).split(" ");
  check("start page policy: script-src", { self: scriptSelf, nonce: nonce.test(scriptNonce), rest: scriptRest }, {
    self: "'self'", nonce: true, rest: [],
  });
  const [styleSelf, styleNonce] = String(directives["style-src"]).split(" ");
  check("start page policy: style-src", { self: styleSelf, nonce: nonce.test(styleNonce) }, { self: "'self'", nonce: true });
  const again = await run(`const done = arguments[arguments.length - 1];
    fetch("/settings/people").then((r) => done(r.headers.get("content-security-policy")), (e) => done("fetch: " + e));`);
  check("each page gets fresh nonces", again !== header && String(again).startsWith("base-uri 'none'"), true);
  check("start page policy: default-src", directives["default-src"], "'self'");
  check("start page policy: object-src", directives["object-src"], "'none'");

  // An inline script added to the page does not run; the web view reports
  // the violation.
  const inline = await run(`const done = arguments[arguments.length - 1];
    const seen = [];
    document.addEventListener("securitypolicyviolation", (e) => seen.push(e.effectiveDirective));
    const script = document.createElement("script");
    script.textContent = "globalThis.__corvaneInlineRan = true;";
    document.head.appendChild(script);
    setTimeout(() => done({ ran: globalThis.__corvaneInlineRan === true,
                            refused: seen.some((d) => d.startsWith("script-src")) }), 500);`);
  check("an inline script does not run", inline, { ran: false, refused: true });

  // Pictures only from the application and from blob addresses; a style
  // sheet element may be a data address; style attributes and connections
  // to a server are refused.
  const loads = await run(`const done = arguments[arguments.length - 1];
    const seen = [];
    document.addEventListener("securitypolicyviolation", (e) => seen.push(e.effectiveDirective));
    const loaded = (element, attach) => new Promise((resolve) => {
      element.onload = () => resolve("loaded");
      element.onerror = () => resolve("refused");
      attach(element);
      setTimeout(() => resolve("no answer"), 3000);
    });
    const picture = (src) => loaded(Object.assign(new Image(), { src }), () => {});
    const png = Uint8Array.from(atob("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mNkYAAAAAYAAjCB0C8AAAAASUVORK5CYII="),
                                (c) => c.charCodeAt(0));
    const blob = URL.createObjectURL(new Blob([png], { type: "image/png" }));
    const sheet = Object.assign(document.createElement("link"), { rel: "stylesheet", href: "data:text/css,b{}" });
    Promise.all([
      picture(blob),
      picture("data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mNkYAAAAAYAAjCB0C8AAAAASUVORK5CYII="),
      picture("https://example.com/logo.png"),
      loaded(sheet, (e) => document.head.appendChild(e)),
      fetch("https://example.com/api/v1/tickets").then(() => "connected", () => "refused"),
    ]).then((answers) => {
      const styled = document.createElement("div");
      styled.setAttribute("style", "color: red");
      document.body.appendChild(styled);
      setTimeout(() => done({ answers, styleAttribute: seen.some((d) => d.startsWith("style-src")),
                              connect: seen.includes("connect-src"), img: seen.filter((d) => d === "img-src").length }), 300);
    });`);
  check("pictures, style sheets and connections under the policy", loads, {
    answers: ["loaded", "refused", "refused", "loaded", "refused"],
    styleAttribute: true,
    connect: true,
    img: 2,
  });
}

function openedLines() {
  return existsSync(opened) ? readFileSync(opened, "utf8").split("\n").filter(Boolean) : [];
}

async function checkNewWindows() {
  // No window opens inside the application; an allowed link goes to the
  // system in its normalised form (a web page on a host named localhost is
  // not one of the application's own pages, whose origin is
  // corvane://localhost), one of the application's own pages and one of
  // another scheme go nowhere.
  const windows = await run(`const done = arguments[arguments.length - 1];
    done([window.open("http://localhost/tickets"), window.open("corvane://localhost/index.html"),
          window.open("ftp://example.com/file"), window.open("HTTPS://Example.COM/a b?q=1")].map((w) => w === null));`);
  check("window.open gets no window", windows, [true, true, true, true]);
  await waitFor("the opened links", () => openedLines().length > 1);
  await sleep(500);
  check("only the foreign links are opened, normalised", openedLines(),
        ["http://localhost/tickets", "https://example.com/a%20b?q=1"]);

  // A link with a target, clicked as a person would.
  await run(`const done = arguments[arguments.length - 1];
    const link = document.createElement("a");
    link.id = "corvane-e2e-link";
    link.href = "mailto:someone@example.com?subject=Ticket%2042";
    link.target = "_blank";
    link.textContent = "write";
    link.style.cssText = "position:fixed;left:0;top:0;z-index:2147483647;padding:8px;background:#fff";
    document.body.appendChild(link);
    done(true);`);
  const element = await request("POST", `/session/${session}/element`, {
    using: "css selector",
    value: "#corvane-e2e-link",
  });
  await request("POST", `/session/${session}/element/${Object.values(element)[0]}/click`, {});
  await waitFor("the clicked link", () => openedLines().length > 2);
  check("a clicked link with a target goes to the system", openedLines().slice(2), [
    "mailto:someone@example.com?subject=Ticket%2042",
  ]);
  const stayed = await run(`const done = arguments[arguments.length - 1];
    document.getElementById("corvane-e2e-link").remove();
    done(location.href.startsWith("corvane://localhost/"));`);
  check("the page stays where it was", stayed, true);
}

async function checkDownload(downloads) {
  // The page registers its channel, then saves a file through a link. The
  // web interface registers a channel of its own when it starts, and only the
  // latest registration is told; should it come between ours and the
  // download, the next attempt registers again (and its download takes the
  // next id).
  // A file of the person's own has the download's name already: the download
  // gets a numbered name of its own and the person's file stays as it was.
  for (let attempt = 1; attempt <= 3; ++attempt) {
    const name = `report e2e ${attempt}.txt`;
    const own = join(downloads, name);
    writeFileSync(own, "the person's own file\n");
    const savedName = `report e2e ${attempt} (1).txt`;
    const watched = await run(`const done = arguments[arguments.length - 1];
      globalThis.__corvaneNotices = [];
      const channel = globalThis.__CORVANE_SHELL__.createChannel(
        (m) => globalThis.__corvaneNotices.push(JSON.stringify(m)));
      globalThis.__CORVANE_SHELL__.invoke("watch_downloads", { onSaved: channel }).then(
        (v) => done({ ok: true, value: v }), (v) => done({ ok: false, value: v }));`);
    check("granted: watch_downloads with a channel", watched, { ok: true, value: null });

    await run(
      `const done = arguments[arguments.length - 1];
      const link = document.createElement("a");
      link.href = URL.createObjectURL(new Blob(["corvane e2e\\n"], { type: "text/plain" }));
      link.download = arguments[0];
      document.body.appendChild(link);
      link.click();
      link.remove();
      done(true);`,
      name,
    );
    let notices = null;
    try {
      notices = await waitFor(
        "the download notice",
        () =>
          run(`arguments[arguments.length - 1](
            globalThis.__corvaneNotices.length ? globalThis.__corvaneNotices : null);`),
        10_000,
      );
    } catch {
      log(`# no notice on the channel of attempt ${attempt}`);
      continue;
    }
    // The notice comes once the file is complete.
    const saved = join(downloads, savedName);
    check("the file is saved under a free name", existsSync(saved) ? readFileSync(saved, "utf8") : null,
          "corvane e2e\n");
    check("the existing file of that name is untouched", readFileSync(own, "utf8"), "the person's own file\n");
    check("the finished download arrives on the channel, keys in order", notices, [
      JSON.stringify({ id: attempt, name: savedName, success: true }),
    ]);
    // Without a file manager on the session bus its folder is opened.
    const before = openedLines().length;
    check("granted: reveal_download of the recorded id", await call("reveal_download", { id: attempt }), {
      ok: true,
      value: null,
    });
    await waitFor("the opened folder", () => openedLines().length > before);
    check("the download's folder is opened", openedLines().slice(before), [downloads]);
    return;
  }
  check("a download notice arrived", false, true);
}

// ------------------------------------------------------------------ main

async function main() {
  if (!program || !existsSync(program)) throw new Error(`no program at ${program}`);
  const scratch = makeScratch("corvane-shell-e2e-");
  const home = join(scratch, "home");
  const downloads = join(home, "Downloads");
  const runtime = join(scratch, "runtime");
  for (const dir of [home, downloads, join(home, ".config"), runtime]) mkdirSync(dir, { recursive: true });
  chmodSync(runtime, 0o700);
  // The download folder that GLib reports for this home.
  writeFileSync(join(home, ".config", "user-dirs.dirs"), 'XDG_DOWNLOAD_DIR="$HOME/Downloads"\n');
  // The system opener and the file manager's fallback end at a recorder
  // instead of real programs: xdg-open on the PATH, and the default handler
  // that GIO finds for web links and folders.
  const bin = join(scratch, "bin");
  const applications = join(home, ".local", "share", "applications");
  for (const dir of [bin, applications]) mkdirSync(dir, { recursive: true });
  opened = join(scratch, "opened.txt");
  const recorder = join(bin, "xdg-open");
  writeOpenRecorder(recorder, opened);
  writeFileSync(
    join(applications, "corvane-e2e-opener.desktop"),
    `[Desktop Entry]\nType=Application\nName=Recorder\nExec=${recorder} %u\n` +
      "MimeType=x-scheme-handler/http;x-scheme-handler/https;x-scheme-handler/mailto;inode/directory;\n",
  );
  writeFileSync(
    join(home, ".config", "mimeapps.list"),
    "[Default Applications]\n" +
      ["x-scheme-handler/http", "x-scheme-handler/https", "x-scheme-handler/mailto", "inode/directory"]
        .map((type) => `${type}=corvane-e2e-opener.desktop\n`)
        .join(""),
  );

  const display = await startXvfb();
  log(`# Xvfb on ${display}`);
  const env = {
    ...programEnv({ home, bin, runtime, display }),
    CORVANE_AUTOMATION: "1",
  };
  const driver = await startDriver(env);
  try {
    await waitForDriver(driver);
    await startSession();
    log(`# session ${session}`);

    const url = await waitFor("the start page", async () => {
      const ready = await run(`arguments[arguments.length - 1](document.readyState === "complete" &&
        typeof globalThis.__CORVANE_SHELL__ === "object" ? location.href : null);`);
      return ready;
    });
    // The web interface's router may have moved on from "/index.html".
    check("the main window shows the application's own page", url.startsWith("corvane://localhost/"), true);
    const title = await request("GET", `/session/${session}/title`);
    check("the page is titled Brindlecast", String(title).endsWith("Brindlecast"), true);

    await checkBridge();
    await checkPolicy();
    await checkNewWindows();
    await checkDownload(downloads);
    await checkPermissions();
    await checkForeignCallers();

    await endSession(20_000);
    // Closing the session closes the main window; the program writes the
    // window state as it ends.
    const stateFile = join(home, ".config", "app.corvane.desktop", ".window-state.json");
    const state = await waitFor("the window state file", () =>
      existsSync(stateFile) ? JSON.parse(readFileSync(stateFile, "utf8")) : null,
    );
    check("the closed main window is saved shown, with its frame, not full screen", state.main && {
      visible: state.main.visible, decorated: state.main.decorated, fullscreen: state.main.fullscreen,
    }, { visible: true, decorated: true, fullscreen: false });
  } catch (error) {
    logDriverOutput(driver);
    throw error;
  }
}

await runE2E(main, 150_000);
