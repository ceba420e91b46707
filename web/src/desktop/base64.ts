// Standard Base64 (alphabet with "+" and "/", padded) for binary bodies.

const CHUNK = 0x8000;

/** Encodes bytes; works in pieces so that large bodies do not overflow the call stack. */
export function bytesToBase64(bytes: Uint8Array): string {
  let binary = "";
  for (let start = 0; start < bytes.length; start += CHUNK) {
    binary += String.fromCharCode(...bytes.subarray(start, start + CHUNK));
  }
  return btoa(binary);
}

const ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
const VALUES = new Int16Array(128).fill(-1);
for (let index = 0; index < ALPHABET.length; index += 1) VALUES[ALPHABET.charCodeAt(index)] = index;

function valueAt(text: string, index: number): number {
  const code = text.charCodeAt(index);
  return code < 128 ? VALUES[code]! : -1;
}

/**
 * Decodes padded standard Base64; anything else (missing padding, leftover
 * bits, foreign characters, white space) answers null.
 */
export function base64ToBytes(text: string): Uint8Array<ArrayBuffer> | null {
  if (text.length % 4 !== 0) return null;
  const padding = text.endsWith("==") ? 2 : text.endsWith("=") ? 1 : 0;
  const bytes = new Uint8Array((text.length / 4) * 3 - padding);
  let out = 0;
  for (let index = 0; index < text.length; index += 4) {
    const last = index + 4 === text.length;
    const a = valueAt(text, index);
    const b = valueAt(text, index + 1);
    const c = last && padding === 2 ? 0 : valueAt(text, index + 2);
    const d = last && padding >= 1 ? 0 : valueAt(text, index + 3);
    if ((a | b | c | d) < 0) return null;
    const group = (a << 18) | (b << 12) | (c << 6) | d;
    bytes[out++] = group >> 16;
    if (last && padding === 2) {
      if ((group & 0xffff) !== 0) return null;
      break;
    }
    bytes[out++] = (group >> 8) & 0xff;
    if (last && padding === 1) {
      if ((group & 0xff) !== 0) return null;
      break;
    }
    bytes[out++] = group & 0xff;
  }
  return bytes;
}
