// The "redirect" search value that sends a person back after signing in.

// Any C0 control character, DEL or a backslash: browsers drop or rewrite
// them while parsing ("/\t/x" and "/\\x" both become "//x", another host).
// eslint-disable-next-line no-control-regex
const UNSAFE = /[\u0000-\u001f\u007f\\]/;

const PROBE_ORIGIN = "https://app.invalid";

function looksLocal(path: string): boolean {
  return path.startsWith("/") && !path.startsWith("//") && !UNSAFE.test(path);
}

/**
 * The value when it is a path inside the application, else undefined: a text
 * that starts with one "/", holds no control character or backslash, also not
 * once its percent escapes are decoded, and that a URL parser resolves to the
 * page's own origin.
 */
export function safeRedirect(value: unknown): string | undefined {
  if (typeof value !== "string" || !looksLocal(value)) return undefined;
  let decoded: string;
  try {
    decoded = decodeURIComponent(value);
  } catch {
    return undefined;
  }
  if (!looksLocal(decoded)) return undefined;
  try {
    if (new URL(value, PROBE_ORIGIN).origin !== PROBE_ORIGIN) return undefined;
  } catch {
    return undefined;
  }
  return value;
}
