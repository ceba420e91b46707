// Refuses to run without what the desktop suite cannot do without, naming what gives it.
import { chromiumPath, desktopBinary, hasWebBuild, tool, WEB_DIST, webDriverPath } from "../lib/paths.js";

export default function setup(): void {
  const missing: string[] = [];
  if (!desktopBinary()) {
    missing.push(
      "the desktop program: build it with `cmake --preset ci && cmake --build --preset ci` (build/ci) " +
        "or the dev preset (build/dev), or point CORVANE_DESKTOP_BINARY at a built corvane-desktop",
    );
  }
  if (!hasWebBuild()) missing.push(`a web build in ${WEB_DIST} (the consent page): run \`npm run build\` in web/ or set WEB_DIST`);
  if (!webDriverPath()) missing.push("WebKitWebDriver: install the Debian package webkit2gtk-driver (or set WEBKIT_WEBDRIVER)");
  if (!chromiumPath()) missing.push("Chromium: install the Debian package chromium (or set CHROMIUM_PATH)");
  for (const [name, pkg] of [
    ["Xvfb", "xvfb"],
    ["dbus-daemon", "dbus"],
    ["dbus-send", "dbus"],
    ["gnome-keyring-daemon", "gnome-keyring"],
    ["secret-tool", "libsecret-tools"],
  ] as const) {
    if (!tool(name)) missing.push(`${name}: install the Debian package ${pkg}`);
  }
  if (missing.length > 0) throw new Error(`The desktop suite cannot run without:\n  - ${missing.join("\n  - ")}`);
}
