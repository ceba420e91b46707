import type { Context } from "hono";

/** Answers a problem document: {type, title, status, code, detail?}. */
export function problem(
  c: Context,
  status: number,
  code: string,
  title: string,
  detail?: string,
  headers: Record<string, string> = {},
): Response {
  const body: Record<string, unknown> = { type: "about:blank", title, status, code };
  if (detail !== undefined) body.detail = detail;
  return new Response(JSON.stringify(body), {
    status,
    headers: { "content-type": "application/problem+json", ...headers },
  });
}

export const unauthenticated = (c: Context) => problem(c, 401, "unauthenticated", "Unauthorized");
export const forbidden = (c: Context, detail?: string) => problem(c, 403, "forbidden", "Forbidden", detail);
export const notFound = (c: Context, what = "The record does not exist.") => problem(c, 404, "not_found", "Not Found", what);
export const badRequest = (c: Context, detail: string, code = "invalid_request") =>
  problem(c, 400, code, "Bad Request", detail);

export function noContent(): Response {
  return new Response(null, { status: 204 });
}

/** An entity tag for a record version, as the web interface sends it in If-Match. */
export function etagOf(version: number): string {
  return `"${version}"`;
}

function tagsOf(header: string): string[] {
  return header
    .split(",")
    .map((t) => t.trim())
    .filter((t) => t !== "")
    .map((t) => (t.startsWith("W/") ? t.slice(2) : t));
}

/**
 * Checks "If-Match" against the record's version. Without the header the change is allowed.
 * A stale or malformed tag answers 412 with the code "version_conflict".
 */
export function checkIfMatch(c: Context, version: number): Response | null {
  const header = c.req.header("if-match");
  if (header === undefined) return null;
  const tags = tagsOf(header);
  if (tags.includes("*") || tags.includes(etagOf(version))) return null;
  return problem(c, 412, "version_conflict", "Precondition Failed", "The record was changed by someone else.");
}

/** "If-None-Match: *" on a create: 412 when the record exists already. */
export function checkIfNoneMatchStar(c: Context, exists: boolean): Response | null {
  const header = c.req.header("if-none-match");
  if (header === undefined || !exists) return null;
  if (tagsOf(header).includes("*")) {
    return problem(c, 412, "version_conflict", "Precondition Failed", "The record exists already.");
  }
  return null;
}

/** A GET of a versioned record: 304 when "If-None-Match" holds its tag, else the JSON with an ETag. */
export function versioned(c: Context, version: number, body: unknown): Response {
  const tag = etagOf(version);
  const header = c.req.header("if-none-match");
  if (header !== undefined && (tagsOf(header).includes(tag) || tagsOf(header).includes("*"))) {
    return new Response(null, { status: 304, headers: { etag: tag } });
  }
  return new Response(JSON.stringify(body), {
    status: 200,
    headers: { "content-type": "application/json", etag: tag },
  });
}

export async function jsonBody(c: Context): Promise<Record<string, unknown> | null> {
  try {
    const v = (await c.req.json()) as unknown;
    return v !== null && typeof v === "object" && !Array.isArray(v) ? (v as Record<string, unknown>) : null;
  } catch {
    return null;
  }
}

export function json(body: unknown, status = 200, headers: Record<string, string> = {}): Response {
  return new Response(JSON.stringify(body), { status, headers: { "content-type": "application/json", ...headers } });
}

/** The JSON of a record just written, with its new entity tag. */
export function written(version: number, body: unknown, status = 200): Response {
  return new Response(JSON.stringify(body), {
    status,
    headers: { "content-type": "application/json", etag: etagOf(version) },
  });
}
