// Where things are on this machine: the repository, the web build, the browser, the program.
import { execFileSync } from "node:child_process";
import { existsSync, readdirSync, readFileSync, statSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

export const REPO = resolve(dirname(fileURLToPath(import.meta.url)), "../..");
export const WEB_DIST = resolve(process.env.WEB_DIST ?? join(REPO, "web/dist"));

function onPath(name: string): string | null {
  try {
    return execFileSync("sh", ["-c", `command -v ${name}`]).toString().trim() || null;
  } catch {
    return null;
  }
}

/** Debian's Chromium from PATH (or CHROMIUM_PATH); never a downloaded browser. */
export function chromiumPath(): string | null {
  if (process.env.CHROMIUM_PATH) return process.env.CHROMIUM_PATH;
  return onPath("chromium") ?? onPath("chromium-browser");
}

export function webDriverPath(): string | null {
  return process.env.WEBKIT_WEBDRIVER ?? onPath("WebKitWebDriver");
}

function isFile(path: string): boolean {
  try {
    return statSync(path).isFile();
  } catch {
    return false;
  }
}

/**
 * The desktop program: CORVANE_DESKTOP_BINARY when set (and only it), else the CI build, else the
 * development build, else the release build.
 */
export function desktopBinary(): string | null {
  if (process.env.CORVANE_DESKTOP_BINARY) {
    const given = resolve(process.env.CORVANE_DESKTOP_BINARY);
    return isFile(given) ? given : null;
  }
  const candidates = ["ci", "dev", "release"].map((b) => join(REPO, `build/${b}/desktop/shell/corvane-desktop`));
  for (const c of candidates) if (isFile(c)) return c;
  return null;
}

export function hasWebBuild(): boolean {
  return existsSync(join(WEB_DIST, "index.html"));
}

let bundleText: string | null = null;

/**
 * Whether the web build holds a text (a screen's English text, a route path): the condition on
 * which tests of screens that are not built yet are skipped.
 */
export function webBuildHas(text: string): boolean {
  if (!hasWebBuild()) return false;
  if (bundleText === null) {
    const dir = join(WEB_DIST, "assets");
    bundleText = existsSync(dir)
      ? readdirSync(dir)
          .filter((f) => f.endsWith(".js"))
          .map((f) => readFileSync(join(dir, f), "utf8"))
          .join("\n")
      : "";
  }
  return bundleText.includes(text);
}

/** Whether the web build's route tree holds a route with this path (a screen that is built). */
export function webBuildHasRoute(path: string): boolean {
  return webBuildHas(`path:"${path}"`) || webBuildHas(`path:'${path}'`) || webBuildHas(`path:\`${path}\``);
}

export function tool(name: string): string | null {
  return onPath(name);
}
