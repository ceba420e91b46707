import { createHash, randomBytes } from "node:crypto";

/** Small deterministic generator so that every start seeds the same data. */
export class Rng {
  private s: number;
  constructor(seed: number) {
    this.s = seed >>> 0;
  }
  next(): number {
    this.s = (this.s + 0x6d2b79f5) >>> 0;
    let t = this.s;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  }
  int(min: number, max: number): number {
    return min + Math.floor(this.next() * (max - min + 1));
  }
  pick<T>(items: readonly T[]): T {
    return items[Math.floor(this.next() * items.length)]!;
  }
  chance(p: number): boolean {
    return this.next() < p;
  }
  uuid(): string {
    const hex: string[] = [];
    for (let i = 0; i < 16; i++) hex.push(Math.floor(this.next() * 256).toString(16).padStart(2, "0"));
    hex[6] = "4" + hex[6]!.slice(1);
    hex[8] = ((parseInt(hex[8]!, 16) & 0x3f) | 0x80).toString(16);
    const h = hex.join("");
    return `${h.slice(0, 8)}-${h.slice(8, 12)}-${h.slice(12, 16)}-${h.slice(16, 20)}-${h.slice(20)}`;
  }
}

export function base64url(bytes: Uint8Array | Buffer): string {
  return Buffer.from(bytes).toString("base64url");
}

export function randomToken(bytes = 32): string {
  return base64url(randomBytes(bytes));
}

/**
 * A token in the standard Base64 alphabet that always holds "+", "/" and "=", so that a client which
 * sends it unescaped in a form (where "+" reads as a space) or a query is refused.
 */
export function formToken(prefix: string): string {
  return `${prefix}+/${randomBytes(32).toString("base64")}`;
}

export function sha256base64url(text: string): string {
  return createHash("sha256").update(text, "ascii").digest("base64url");
}

export function sha256hex(text: string | Uint8Array): string {
  return createHash("sha256").update(text).digest("hex");
}

export function iso(ms: number): string {
  return new Date(ms).toISOString();
}

/** Opaque paging cursor: the offset into an ordered result, bound to the query it came from. */
export function encodeCursor(offset: number, query: string): string {
  return base64url(Buffer.from(JSON.stringify({ o: offset, q: sha256hex(query).slice(0, 12) })));
}

export function decodeCursor(cursor: string | undefined, query: string): number | null | "invalid" {
  if (cursor === undefined || cursor === "") return null;
  try {
    const v = JSON.parse(Buffer.from(cursor, "base64url").toString("utf8")) as { o?: unknown; q?: unknown };
    if (typeof v.o !== "number" || !Number.isInteger(v.o) || v.o < 0) return "invalid";
    if (v.q !== sha256hex(query).slice(0, 12)) return "invalid";
    return v.o;
  } catch {
    return "invalid";
  }
}

export function isLoopbackAddress(address: string | undefined): boolean {
  if (!address) return false;
  if (address === "::1") return true;
  const v4 = address.startsWith("::ffff:") ? address.slice(7) : address;
  return /^127\.\d{1,3}\.\d{1,3}\.\d{1,3}$/.test(v4);
}
