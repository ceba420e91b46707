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

const STRICT = /^(?:[A-Za-z0-9+/]{4})*(?:[A-Za-z0-9+/]{2}==|[A-Za-z0-9+/]{3}=)?$/;

/**
 * Decodes padded standard Base64; anything else (missing padding, leftover
 * bits, foreign characters) answers null.
 */
export function base64ToBytes(text: string): Uint8Array<ArrayBuffer> | null {
  if (!STRICT.test(text)) return null;
  const last = text.endsWith("==") ? text.at(-3) : text.endsWith("=") ? text.at(-2) : undefined;
  if (last !== undefined) {
    const value = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/".indexOf(last);
    const unused = text.endsWith("==") ? 0x0f : 0x03;
    if ((value & unused) !== 0) return null;
  }
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let index = 0; index < binary.length; index += 1) bytes[index] = binary.charCodeAt(index);
  return bytes;
}
