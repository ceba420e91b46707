// Refuses to run without the two things the suite cannot do without, with the command that gives them.
import { chromiumPath, hasWebBuild, WEB_DIST } from "../lib/paths.js";

export default function setup(): void {
  if (!hasWebBuild()) {
    throw new Error(`No web build in ${WEB_DIST}: run \`npm run build\` in web/ (or point WEB_DIST at one).`);
  }
  if (!chromiumPath()) {
    throw new Error("Chromium is not on PATH: install the Debian package chromium (or set CHROMIUM_PATH).");
  }
}
