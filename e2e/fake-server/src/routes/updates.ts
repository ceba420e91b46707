// Signed release offers for the desktop program, the installers' download and the kept-version
// package with its "x-updater-signature".
import { createHash, createPrivateKey, createPublicKey, generateKeyPairSync, randomBytes, sign, type KeyObject } from "node:crypto";
import { existsSync, readFileSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import type { App } from "../context.js";
import { json, problem } from "../http.js";
import type { ServerState } from "../state.js";
import { iso } from "../util.js";

const SEMVER = /^(0|[1-9]\d*)\.(0|[1-9]\d*)\.(0|[1-9]\d*)(-[0-9A-Za-z-]+(\.[0-9A-Za-z-]+)*)?(\+[0-9A-Za-z-]+(\.[0-9A-Za-z-]+)*)?$/;

const PKCS8_ED25519_PREFIX = Buffer.from("302e020100300506032b657004220420", "hex");

/** The test keys committed beside the update library. */
export const DEFAULT_KEYS_DIR = resolve(dirname(fileURLToPath(import.meta.url)), "../../../../desktop/update/keys/test");

export interface NamedKey {
  name: string;
  key: KeyObject;
}

export interface UpdateKeys {
  metadata: NamedKey[];
  envelope: NamedKey[];
  updater: { keyId: Buffer; key: KeyObject };
  /** Where they came from: the committed test keys, or made at start-up. */
  source: string;
}

export function keyFromSeed(seed: Buffer): KeyObject {
  return createPrivateKey({ key: Buffer.concat([PKCS8_ED25519_PREFIX, seed]), format: "der", type: "pkcs8" });
}

export function rawPublicKey(key: KeyObject): Buffer {
  const jwk = createPublicKey(key).export({ format: "jwk" }) as { x: string };
  return Buffer.from(jwk.x, "base64url");
}

function readSeeds(file: string): NamedKey[] {
  return readFileSync(file, "utf8")
    .split("\n")
    .map((l) => l.trim())
    .filter((l) => l !== "" && !l.startsWith("#"))
    .map((l) => {
      const [name, hex] = l.split(/\s+/);
      return { name: name!, key: keyFromSeed(Buffer.from(hex!, "hex")) };
    });
}

/** Reads the committed test keys; without them makes fresh ones (the program then rejects the offers). */
export function loadUpdateKeys(dir: string = process.env.CORVANE_UPDATE_KEYS_DIR ?? DEFAULT_KEYS_DIR): UpdateKeys {
  const files = ["metadata-seeds.txt", "envelope-seeds.txt", "updater-seed.txt"].map((f) => join(dir, f));
  if (files.every((f) => existsSync(f))) {
    const updater = Object.fromEntries(
      readFileSync(files[2]!, "utf8")
        .split("\n")
        .filter((l) => l.trim() !== "" && !l.startsWith("#"))
        .map((l) => l.trim().split(/\s+/) as [string, string]),
    );
    return {
      metadata: readSeeds(files[0]!),
      envelope: readSeeds(files[1]!),
      updater: { keyId: Buffer.from(updater.key_id!, "hex"), key: keyFromSeed(Buffer.from(updater.seed!, "hex")) },
      source: dir,
    };
  }
  const fresh = () => generateKeyPairSync("ed25519").privateKey;
  return {
    metadata: [
      { name: "release-1", key: fresh() },
      { name: "release-2", key: fresh() },
    ],
    envelope: [{ name: "server-1", key: fresh() }],
    updater: { keyId: randomBytes(8), key: fresh() },
    source: "generated at start-up",
  };
}

/** The minisign public-key file text of the updater key. */
export function minisignPublicKeyFile(keys: UpdateKeys): string {
  const id = Buffer.from(keys.updater.keyId).reverse().toString("hex").toUpperCase();
  const line = Buffer.concat([Buffer.from("Ed"), keys.updater.keyId, rawPublicKey(keys.updater.key)]).toString("base64");
  return `untrusted comment: minisign public key ${id}\n${line}\n`;
}

/** A minisign signature file over `data` (pre-hashed "ED" unless legacy). */
export function minisignSignature(keys: UpdateKeys, data: Uint8Array, fileName: string, legacy = false): string {
  const message = legacy ? Buffer.from(data) : createHash("blake2b512").update(data).digest();
  const signature = sign(null, message, keys.updater.key);
  const line = Buffer.concat([Buffer.from(legacy ? "Ed" : "ED"), keys.updater.keyId, signature]).toString("base64");
  const trusted = `timestamp:${Math.floor(Date.now() / 1000)}\tfile:${fileName}${legacy ? "" : "\thashed"}`;
  const global = sign(null, Buffer.concat([signature, Buffer.from(trusted)]), keys.updater.key);
  return `untrusted comment: signature from minisign secret key\n${line}\ntrusted comment: ${trusted}\n${global.toString("base64")}\n`;
}

/** The bytes of the fake installer of a version: a script that records how it was started. */
export function installerBytes(version: string, target: string): Buffer {
  return Buffer.from(
    `#!/bin/sh\n# Corvane ${version} (${target}) installer of the fake server\n` +
      `[ -n "$CORVANE_FAKE_INSTALLER_LOG" ] && printf '%s %s\\n' "${version}" "$*" >> "$CORVANE_FAKE_INSTALLER_LOG"\nexit 0\n`,
  );
}

export interface Release {
  version: string;
  mandatory: boolean;
  rollback: boolean;
  channel: string;
  released_at: string | null;
  notes: Record<string, { new?: string[]; fixed?: string[]; security?: string[] }>;
  /** Seconds the envelope stays valid after issue. */
  valid_for: number;
  /** Shift of issued_at against now, in seconds (positive: in the future). */
  issued_offset: number;
  /** Replaces members of the signed envelope after it is built (e.g. another install_id). */
  envelope_override: Record<string, unknown>;
  /** Replaces members of the metadata record. */
  metadata_override: Record<string, unknown>;
  /** Changes the envelope text after signing, to test a broken signature. */
  tamper_envelope: boolean;
  metadata_key: string;
  envelope_key: string;
  /** Sign the installer download with a wrong signature. */
  bad_installer_signature: boolean;
}

export interface UpdateOptions {
  keysDir?: string;
}

const DEFAULT_RELEASE: Release = {
  version: "0.29.0",
  mandatory: false,
  rollback: false,
  channel: "stable",
  released_at: null,
  notes: { en: { new: ["A fake release of the test server"], fixed: [], security: [] } },
  valid_for: 3600,
  issued_offset: 0,
  envelope_override: {},
  metadata_override: {},
  tamper_envelope: false,
  metadata_key: "release-1",
  envelope_key: "server-1",
  bad_installer_signature: false,
};

export class UpdateService {
  readonly keys: UpdateKeys;
  release: Release | null = null;
  /** Package answers: "ok", "unsigned" (no header) or "bad" (a signature over other bytes). */
  packageMode: "ok" | "unsigned" | "bad" = "ok";

  constructor(
    private readonly state: ServerState,
    options: UpdateOptions,
  ) {
    this.keys = loadUpdateKeys(options.keysDir);
  }

  reset(): void {
    this.release = null;
    this.packageMode = "ok";
  }

  setRelease(r: Partial<Release> & { package_mode?: UpdateService["packageMode"] } | null): Release | null {
    if (r === null) {
      this.release = null;
      return null;
    }
    if (r.package_mode) this.packageMode = r.package_mode;
    this.release = { ...DEFAULT_RELEASE, ...r, notes: r.notes ?? DEFAULT_RELEASE.notes };
    return this.release;
  }

  publicKeys() {
    const b64 = (k: NamedKey) => ({ name: k.name, key: rawPublicKey(k.key).toString("base64") });
    const pub = minisignPublicKeyFile(this.keys);
    return {
      source: this.keys.source,
      metadata: this.keys.metadata.map(b64),
      envelope: this.keys.envelope.map(b64),
      updater_pubkey: Buffer.from(pub).toString("base64"),
      updater_pub_file: pub,
    };
  }

  private signWith(list: NamedKey[], name: string, text: string): string {
    const k = list.find((x) => x.name === name) ?? list[0]!;
    return sign(null, Buffer.from(text, "utf8"), k.key).toString("base64");
  }

  /** The release answer for one installation. */
  offer(origin: string, query: { target: string; install_id: string; channel: string }): Record<string, unknown> {
    const r = this.release!;
    const now = this.state.clock();
    const installer = installerBytes(r.version, query.target);
    const files: Record<string, { size: number }> = {};
    files[query.target] = { size: installer.length };
    const metadata = JSON.stringify({
      version: r.version,
      rollback: r.rollback,
      mandatory: r.mandatory,
      released_at: r.released_at,
      notes: r.notes,
      files,
      ...r.metadata_override,
    });
    const envelope = JSON.stringify({
      install_id: query.install_id,
      target: query.target,
      offered_version: r.version,
      channel: r.channel,
      issued_at: iso(now + r.issued_offset * 1000),
      expires_at: iso(now + r.issued_offset * 1000 + r.valid_for * 1000),
      ...r.envelope_override,
    });
    const envelopeSignature = this.signWith(this.keys.envelope, r.envelope_key, envelope);
    const signed = r.bad_installer_signature ? Buffer.from("something else") : installer;
    const fileName = `Corvane-${r.version}-setup`;
    return {
      version: r.version,
      notes: r.notes.en?.new?.join("\n") ?? "",
      pub_date: r.released_at ?? iso(now),
      url: `${origin}/api/v1/desktop/releases/${encodeURIComponent(r.version)}/${encodeURIComponent(query.target)}/installer`,
      signature: Buffer.from(minisignSignature(this.keys, signed, fileName)).toString("base64"),
      corvane: {
        metadata,
        metadata_signature: this.signWith(this.keys.metadata, r.metadata_key, metadata),
        metadata_key: r.metadata_key,
        envelope: r.tamper_envelope ? envelope.replace(query.install_id, query.install_id + "x") : envelope,
        envelope_signature: envelopeSignature,
        envelope_key: r.envelope_key,
      },
    };
  }
}

export function registerUpdates(app: App, state: ServerState, updates: UpdateService): void {
  app.get("/api/v1/desktop/updates", (c) => {
    const q = new URL(c.req.url).searchParams;
    const target = q.get("target") ?? "";
    const installId = q.get("install_id") ?? "";
    const current = q.get("current_version") ?? "";
    if (!target || !installId || !current) {
      return problem(c, 400, "invalid_request", "Bad Request", "target, current_version and install_id are required.");
    }
    // The updater fills in its placeholders: what arrives is "<os>-<arch>" and a version, never "{{...}}".
    if (!/^[a-z0-9_]+-[a-z0-9_]+$/.test(target) || !SEMVER.test(current)) {
      return problem(c, 400, "invalid_request", "Bad Request", "target is <os>-<arch> and current_version a semantic version.");
    }
    if (q.get("channel") !== "stable") {
      return problem(c, 400, "invalid_request", "Bad Request", "This server has the release channel stable only.");
    }
    const r = updates.release;
    if (!r || r.version === current) return new Response(null, { status: 204 });
    const origin = new URL(c.req.url).origin;
    return json(updates.offer(origin, { target, install_id: installId, channel: "stable" }));
  });

  const installer = (version: string, target: string, signature: string | null) =>
    new Response(new Uint8Array(installerBytes(version, target)), {
      status: 200,
      headers: {
        "content-type": "application/octet-stream",
        "content-disposition": `attachment; filename="Corvane-${version}-setup"`,
        ...(signature === null ? {} : { "x-updater-signature": signature }),
      },
    });

  // The new release's installer, from the address in the release answer.
  app.get("/api/v1/desktop/releases/:version/:target/installer", (c) => {
    const { version, target } = c.req.param();
    return installer(version, target, null);
  });

  // The installer of the running version, kept for a roll-back; no authorization is asked.
  app.get("/api/v1/desktop/releases/:version/:target/package", (c) => {
    const { version, target } = c.req.param();
    if (c.req.header("authorization") !== undefined) {
      return problem(c, 400, "invalid_request", "Bad Request", "The package is public: a token has no business here.");
    }
    if (!SEMVER.test(version)) return problem(c, 404, "not_found", "Not Found");
    const bytes = installerBytes(version, target);
    const name = `Corvane-${version}-setup`;
    const sig =
      updates.packageMode === "unsigned"
        ? null
        : Buffer.from(
            minisignSignature(updates.keys, updates.packageMode === "bad" ? Buffer.from("other bytes") : bytes, name),
          ).toString("base64");
    return installer(version, target, sig);
  });
  void state;
}
