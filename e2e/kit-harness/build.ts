// Builds the kit harness page into a fresh temporary folder with the web project's own Vite (the
// page is a test fixture: it is never part of the web build).
import { execFile } from "node:child_process";
import { existsSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { REPO } from "../lib/paths.js";

const HERE = dirname(fileURLToPath(import.meta.url));
const VITE = join(REPO, "web/node_modules/vite/bin/vite.js");

export interface HarnessBuild {
  dir: string;
  remove(): void;
}

/** Builds a harness page; `config` names another harness's Vite configuration (the kit's by default). */
export async function buildKitHarness(config = join(HERE, "vite.config.ts")): Promise<HarnessBuild> {
  if (!existsSync(VITE)) throw new Error(`No Vite in ${VITE}: install the web project's modules (npm ci in web/).`);
  const dir = mkdtempSync(join(tmpdir(), "corvane-kit-harness-"));
  const remove = () => rmSync(dir, { recursive: true, force: true });
  try {
    await new Promise<void>((resolve, reject) => {
      execFile(
        process.execPath,
        // Each build has a folder of its own, so builds of overlapping test runs need not wait for
        // each other (Vite refuses a second build of the same project unless told so).
        [VITE, "build", "--bypass-lock", "--config", config, "--outDir", dir, "--emptyOutDir"],
        { cwd: dirname(config), timeout: 45_000, maxBuffer: 16 << 20 },
        (error, stdout, stderr) => {
          if (error) reject(new Error(`building the kit harness failed: ${error.message}\n${stdout}${stderr}`));
          else resolve();
        },
      );
    });
    if (!existsSync(join(dir, "index.html"))) throw new Error(`the kit harness build left no index.html in ${dir}`);
  } catch (e) {
    remove();
    throw e;
  }
  return { dir, remove };
}
