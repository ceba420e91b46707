import { execFileSync, spawnSync } from "node:child_process";
import { createPublicKey, verify } from "node:crypto";
import { existsSync, mkdtempSync, readFileSync, readdirSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { beforeAll, describe, expect, it } from "vitest";
import { DEFAULT_KEYS_DIR } from "../src/routes/updates.js";
import { inProcess } from "./helpers.js";

const REPO = resolve(dirname(fileURLToPath(import.meta.url)), "../../..");
const INSTALL_ID = "5b0f3d0e-1f65-4c8e-9a55-0d7d7a2a9f10";
const TARGET = "linux-x86_64";

function publicKeyFrom(base64: string) {
  const der = Buffer.concat([Buffer.from("302a300506032b6570032100", "hex"), Buffer.from(base64, "base64")]);
  return createPublicKey({ key: der, format: "der", type: "spki" });
}

/** The committed public halves, as the program's build reads them. */
function trusted(file: string): Map<string, ReturnType<typeof publicKeyFrom>> {
  const out = new Map();
  for (const line of readFileSync(join(DEFAULT_KEYS_DIR, file), "utf8").split("\n")) {
    const t = line.trim();
    if (t === "" || t.startsWith("#")) continue;
    const [name, key] = t.split(/\s+/);
    out.set(name, publicKeyFrom(key!));
  }
  return out;
}

async function offer(fake: ReturnType<typeof inProcess>, current = "0.28.1", installId = INSTALL_ID) {
  const q = new URLSearchParams({ target: TARGET, current_version: current, channel: "stable", install_id: installId });
  return fake.client().get(`/api/v1/desktop/updates?${q}`);
}

describe("update offers", () => {
  it("answers 204 without a release, for the running version, and 400 without an install id", async () => {
    const fake = inProcess();
    expect((await offer(fake)).status).toBe(204);
    await fake.client().put("/__test/release", { version: "0.28.1" });
    expect((await offer(fake)).status).toBe(204);
    expect((await offer(fake, "0.28.1", "")).status).toBe(400);
  });

  it.each([
    ["an unfilled target placeholder", { target: "{{target}}-{{arch}}" }],
    ["an unfilled version placeholder", { current_version: "{{current_version}}" }],
    ["a version that is not semantic", { current_version: "0.28" }],
    ["another channel", { channel: "beta" }],
    ["no channel", { channel: null }],
  ])("answers 400 to a check with %s", async (_name, change) => {
    const fake = inProcess();
    await fake.client().put("/__test/release", { version: "0.29.0" });
    const q = new URLSearchParams({ target: TARGET, current_version: "0.28.1", channel: "stable", install_id: INSTALL_ID });
    for (const [k, v] of Object.entries(change)) v === null ? q.delete(k) : q.set(k, v);
    const a = await fake.client().get(`/api/v1/desktop/updates?${q}`);
    expect([a.status, a.body.code]).toEqual([400, "invalid_request"]);
  });

  it("signs the metadata and an envelope bound to the asking installation with the committed keys", async () => {
    const fake = inProcess();
    await fake.client().put("/__test/release", { version: "0.29.0", mandatory: true });
    const a = await offer(fake);
    expect(a.status).toBe(200);
    const s = a.body.corvane;
    expect(s).toMatchObject({ metadata_key: "release-1", envelope_key: "server-1" });
    const meta = trusted("metadata-keys.txt").get(s.metadata_key)!;
    const env = trusted("envelope-keys.txt").get(s.envelope_key)!;
    expect(verify(null, Buffer.from(s.metadata), meta, Buffer.from(s.metadata_signature, "base64"))).toBe(true);
    expect(verify(null, Buffer.from(s.envelope), env, Buffer.from(s.envelope_signature, "base64"))).toBe(true);
    const envelope = JSON.parse(s.envelope);
    expect(envelope).toMatchObject({ install_id: INSTALL_ID, target: TARGET, offered_version: "0.29.0", channel: "stable" });
    expect(Date.parse(envelope.expires_at) - Date.parse(envelope.issued_at)).toBe(3600_000);
    expect(JSON.parse(s.metadata)).toMatchObject({ version: "0.29.0", mandatory: true, rollback: false });

    const other = await offer(fake, "0.28.1", "another-installation");
    expect(JSON.parse(other.body.corvane.envelope).install_id).toBe("another-installation");
  });

  it("serves the kept version's package with a minisign signature the minisign tool accepts", async () => {
    const fake = inProcess();
    const a = await fake.client().get(`/api/v1/desktop/releases/0.28.1/${TARGET}/package`);
    expect(a.status).toBe(200);
    expect(a.headers.get("authorization")).toBeNull();
    const sig = Buffer.from(a.headers.get("x-updater-signature")!, "base64").toString("utf8");
    expect(Buffer.from(sig.split("\n")[1]!, "base64").subarray(0, 2).toString()).toBe("ED"); // pre-hashed
    if (spawnSync("minisign", ["-v"]).error) throw new Error("minisign is not on PATH: install the Debian package minisign");
    const dir = mkdtempSync(join(tmpdir(), "corvane-pkg-"));
    writeFileSync(join(dir, "pkg"), a.text);
    writeFileSync(join(dir, "pkg.minisig"), sig);
    const out = spawnSync("minisign", ["-V", "-p", join(DEFAULT_KEYS_DIR, "updater.pub"), "-m", join(dir, "pkg")]);
    expect(out.status, out.stderr.toString()).toBe(0);
    writeFileSync(join(dir, "pkg"), a.text + "changed");
    expect(spawnSync("minisign", ["-V", "-p", join(DEFAULT_KEYS_DIR, "updater.pub"), "-m", join(dir, "pkg")]).status).not.toBe(0);
  });

  it("refuses a package request that carries a token", async () => {
    const fake = inProcess();
    const a = await fake.client().get(`/api/v1/desktop/releases/0.28.1/${TARGET}/package`, { headers: { authorization: "Bearer x" } });
    expect(a.status).toBeGreaterThanOrEqual(400);
    expect(a.headers.get("x-updater-signature")).toBeNull();
  });

  it.each([["unsigned"], ["bad"]])("can answer the package %s", async (mode) => {
    const fake = inProcess();
    await fake.client().put("/__test/release", { version: "0.29.0", package_mode: mode });
    const a = await fake.client().get(`/api/v1/desktop/releases/0.28.1/${TARGET}/package`);
    expect(a.status).toBe(200);
    expect(a.headers.has("x-updater-signature")).toBe(mode === "bad");
  });
});

/** A build of the update library (the program's own verification code), if one exists. */
function findUpdateBuild(): string | null {
  const candidates = [process.env.CORVANE_BUILD_DIR, join(REPO, "build/ci"), join(REPO, "build/dev")];
  if (existsSync(join(REPO, "build"))) {
    for (const d of readdirSync(join(REPO, "build"))) candidates.push(join(REPO, "build", d));
  }
  for (const dir of candidates) {
    if (
      dir &&
      existsSync(join(dir, "desktop/update/libcorvane_update.a")) &&
      existsSync(join(dir, "desktop/common/libcorvane_common.a")) &&
      existsSync(join(dir, "desktop/update/generated/corvane/update/build_keys.hpp"))
    ) {
      return dir;
    }
  }
  return null;
}

const build = findUpdateBuild();

describe("the program's verification code accepts the fake server's offers", () => {
  let tool = "";
  beforeAll(() => {
    if (build === null) {
      throw new Error(
        "no native build with the update library: run `cmake --preset ci && cmake --build --preset ci` " +
          "(or the dev preset), or point CORVANE_BUILD_DIR at a build folder",
      );
    }
    const out = mkdtempSync(join(tmpdir(), "corvane-verify-"));
    tool = join(out, "verify_offer");
    execFileSync(
      process.env.CXX ?? "c++",
      [
        "-std=c++20",
        `-I${join(REPO, "desktop/common/include")}`,
        `-I${join(REPO, "desktop/update/include")}`,
        `-I${join(build!, "desktop/update/generated")}`,
        join(REPO, "e2e/fake-server/test/interop/verify_offer.cpp"),
        join(build!, "desktop/update/libcorvane_update.a"),
        join(build!, "desktop/common/libcorvane_common.a"),
        "-lsodium",
        "-o",
        tool,
      ],
      { stdio: "pipe" },
    );
  }, 120_000);

  const verdict = (answer: string, current = "0.28.1", now = Math.floor(Date.now() / 1000)) =>
    execFileSync(tool, ["release", INSTALL_ID, TARGET, current, String(now)], { input: answer }).toString().trim();

  it.each([
    ["a fresh offer", {}, "0.28.1", "accepted 0.29.0"],
    ["an envelope for another installation", { envelope_override: { install_id: "someone-else" } }, "0.28.1", "rejected not_for_this_installation"],
    ["a changed envelope text", { tamper_envelope: true }, "0.28.1", "rejected bad_signature"],
    ["an expired envelope", { issued_offset: -7200, valid_for: 60 }, "0.28.1", "rejected expired"],
    ["an envelope issued 6 minutes ahead", { issued_offset: 360 }, "0.28.1", "rejected expired"],
    ["a key the program does not know", { metadata_key: "release-9" }, "0.28.1", "rejected unknown_key"],
    ["the second release key", { metadata_key: "release-2" }, "0.28.1", "accepted 0.29.0"],
    ["a lower version without roll-back", { version: "0.27.0" }, "0.28.1", "rejected downgrade"],
    ["a lower version with roll-back", { version: "0.27.0", rollback: true }, "0.28.1", "accepted 0.27.0"],
  ])("%s", async (_name, release, current, expected) => {
    const fake = inProcess();
    await fake.client().put("/__test/release", { version: "0.29.0", ...release });
    const a = await offer(fake, current);
    expect(verdict(a.text, current)).toMatch(new RegExp(`^${expected}\\b`));
  });

  it("reports the installer size of the asking target", async () => {
    const fake = inProcess();
    await fake.client().put("/__test/release", { version: "0.29.0" });
    const a = await offer(fake);
    const size = JSON.parse(a.body.corvane.metadata).files[TARGET].size;
    expect(verdict(a.text)).toBe(`accepted 0.29.0 ${size}`);
  });

  it.each([
    ["ok", "true"],
    ["bad", "false"],
  ])("verify_installer on a package answered %s gives %s", async (mode, expected) => {
    const fake = inProcess();
    await fake.client().put("/__test/release", { version: "0.29.0", package_mode: mode });
    const a = await fake.client().get(`/api/v1/desktop/releases/0.28.1/${TARGET}/package`);
    const dir = mkdtempSync(join(tmpdir(), "corvane-pkg-"));
    writeFileSync(join(dir, "sig"), a.headers.get("x-updater-signature")!);
    writeFileSync(join(dir, "pkg"), a.text);
    expect(execFileSync(tool, ["installer", join(dir, "sig"), join(dir, "pkg")]).toString().trim()).toBe(expected);
  });
});
