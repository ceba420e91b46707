// A private desktop for the program: an Xvfb display, a D-Bus session bus of its own with
// gnome-keyring as the Secret Service (the credential store), private home and XDG folders, and a
// system opener that hands every address the program opens to the test instead of a browser.
//
// The opener works through the freedesktop defaults that GIO (and xdg-open after it) consult: the
// private XDG_CONFIG_HOME names a desktop entry of ours as the handler of http and https, and that
// entry runs a script that appends the address to a file the test reads.
import { execFileSync } from "node:child_process";
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { start, stop, until, type Started } from "../lib/processes.js";

export interface DesktopEnvironment {
  root: string;
  /** Variables for every process of the desktop: display, bus, private folders. */
  env: NodeJS.ProcessEnv;
  /** Addresses handed to the system opener so far, oldest first. */
  opened(): string[];
  close(): Promise<void>;
}

function readLines(file: string): string[] {
  if (!existsSync(file)) return [];
  return readFileSync(file, "utf8")
    .split("\n")
    .filter((l) => l !== "");
}

export async function startDesktopEnvironment(): Promise<DesktopEnvironment> {
  const root = mkdtempSync(join(tmpdir(), "corvane-desktop-e2e-"));
  const dirs = {
    home: join(root, "home"),
    config: join(root, "config"),
    data: join(root, "data"),
    cache: join(root, "cache"),
    runtime: join(root, "runtime"),
  };
  for (const d of Object.values(dirs)) mkdirSync(d, { recursive: true, mode: 0o700 });
  chmodSync(dirs.runtime, 0o700);

  const openedFile = join(root, "opened.txt");
  const opener = join(root, "opener.sh");
  writeFileSync(opener, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${openedFile}'\n`, { mode: 0o755 });
  mkdirSync(join(dirs.data, "applications"), { recursive: true });
  writeFileSync(
    join(dirs.data, "applications", "corvane-e2e-opener.desktop"),
    [
      "[Desktop Entry]",
      "Type=Application",
      "Name=Test opener",
      `Exec=${opener} %u`,
      "MimeType=x-scheme-handler/http;x-scheme-handler/https;",
      "NoDisplay=true",
      "",
    ].join("\n"),
  );
  writeFileSync(
    join(dirs.config, "mimeapps.list"),
    "[Default Applications]\nx-scheme-handler/http=corvane-e2e-opener.desktop\nx-scheme-handler/https=corvane-e2e-opener.desktop\n",
  );

  const base: NodeJS.ProcessEnv = {
    PATH: process.env.PATH,
    LANG: "C.UTF-8",
    HOME: dirs.home,
    XDG_CONFIG_HOME: dirs.config,
    XDG_DATA_HOME: dirs.data,
    XDG_CACHE_HOME: dirs.cache,
    XDG_RUNTIME_DIR: dirs.runtime,
    XDG_DATA_DIRS: `${dirs.data}:/usr/local/share:/usr/share`,
    // Neither the accessibility bus nor a desktop's own opener: nothing outside this folder.
    NO_AT_BRIDGE: "1",
    GTK_A11Y: "none",
    BROWSER: opener,
  };

  const started: Started[] = [];
  const close = async () => {
    for (const p of started.reverse()) await stop(p);
    rmSync(root, { recursive: true, force: true });
  };

  try {
    // The display: Xvfb picks a free number and writes it on the descriptor given.
    const xvfb = start("Xvfb", "Xvfb", ["-displayfd", "3", "-screen", "0", "1280x900x24", "-nolisten", "tcp"], {
      env: base,
      stdio: ["ignore", "ignore", "pipe", "pipe"],
    });
    started.push(xvfb);
    let display = "";
    (xvfb.child.stdio[3] as NodeJS.ReadableStream).on("data", (d: Buffer) => (display += d.toString()));
    await until("the Xvfb display", () => /\d+\n/.test(display), 15000).catch((e) => {
      throw new Error(`${e.message}: ${xvfb.output()}`);
    });
    base.DISPLAY = `:${display.trim()}`;

    // The session bus.
    const bus = start("dbus-daemon", "dbus-daemon", ["--session", "--nofork", "--nopidfile", "--print-address=1"], { env: base });
    started.push(bus);
    let address = "";
    bus.child.stdout!.on("data", (d: Buffer) => (address += d.toString()));
    await until("the D-Bus address", () => address.includes("\n"), 15000).catch((e) => {
      throw new Error(`${e.message}: ${bus.output()}`);
    });
    base.DBUS_SESSION_BUS_ADDRESS = address.trim().split("\n")[0];

    // The Secret Service: a login keyring created and unlocked with the password on standard input.
    const keyring = start("gnome-keyring-daemon", "gnome-keyring-daemon", ["--foreground", "--components=secrets", "--unlock"], {
      env: base,
      stdio: ["pipe", "pipe", "pipe"],
    });
    started.push(keyring);
    keyring.child.stdin!.end("corvane-e2e");
    await until("the Secret Service on the private bus", () => secretServiceUp(base), 15000).catch((e) => {
      throw new Error(`${e.message}: ${keyring.output()}`);
    });
  } catch (e) {
    await close();
    throw e;
  }

  return { root, env: base, opened: () => readLines(openedFile), close };
}

function secretServiceUp(env: NodeJS.ProcessEnv): boolean {
  try {
    const out = execFileSync(
      "dbus-send",
      ["--session", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus.ListNames"],
      { env, timeout: 5000 },
    ).toString();
    return out.includes("org.freedesktop.secrets");
  } catch {
    return false;
  }
}
