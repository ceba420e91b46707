// The REST client's transport inside the window shell: every request becomes
// the command `api_request`, whose reply is turned back into a Response.

import { base64ToBytes, bytesToBase64 } from "./base64";
import { invokeShell, ShellError } from "./shell";

export type ApiMethod = "GET" | "POST" | "PUT" | "PATCH" | "DELETE";

/** The argument record of `api_request`. */
export interface ApiRequest {
  method: string;
  path: string;
  body: string | null;
  if_match: string | null;
  idempotency_key: string | null;
  /** Sent by the shell as "If-None-Match": a create that must not find an existing record. */
  if_none_match: string | null;
  body_base64?: string;
  content_type?: string;
}

/** The reply of `api_request`. */
export interface ApiResponse {
  status: number;
  body: string;
  body_base64: string | null;
  content_type: string | null;
  retry_after: string | null;
}

function addressOf(input: RequestInfo | URL): string {
  if (typeof input === "string") return input;
  const url = input instanceof URL ? input : new URL(input.url);
  return url.pathname + url.search;
}

function kindOf(body: unknown): string {
  const name = (body as { constructor?: { name?: unknown } }).constructor?.name;
  return typeof name === "string" && name !== "" ? name : typeof body;
}

function isBlob(body: unknown): body is Blob {
  // By shape rather than by class: a Blob may come from another realm.
  const candidate = body as Partial<Blob> | null;
  return typeof candidate?.arrayBuffer === "function" && typeof candidate.size === "number" && typeof candidate.type === "string";
}

async function bytesOf(body: unknown): Promise<Uint8Array | null> {
  if (isBlob(body)) return new Uint8Array(await body.arrayBuffer());
  if (body instanceof ArrayBuffer) return new Uint8Array(body);
  if (ArrayBuffer.isView(body)) return new Uint8Array(body.buffer, body.byteOffset, body.byteLength);
  return null;
}

/**
 * Builds the `api_request` record of a request. Only the method, the address,
 * the body and the headers "If-Match", "Idempotency-Key" and "If-None-Match"
 * travel; every other header, the credentials mode and the signal stay here.
 * A body that the shell cannot carry (form data, search parameters, streams)
 * is refused rather than dropped.
 */
export async function apiRequestOf(input: RequestInfo | URL, init?: RequestInit): Promise<ApiRequest> {
  const request = typeof input === "string" || input instanceof URL ? undefined : input;
  const headers = new Headers(init?.headers ?? request?.headers);
  const method = (init?.method ?? request?.method ?? "GET").toUpperCase();
  const built: ApiRequest = {
    method,
    path: addressOf(input),
    body: null,
    if_match: headers.get("if-match"),
    idempotency_key: headers.get("idempotency-key"),
    if_none_match: headers.get("if-none-match"),
  };
  const body: unknown = init?.body ?? (request?.body ? request.body : null);
  if (body === null || body === undefined) return built;
  if (typeof body === "string") {
    built.body = body;
    return built;
  }
  const bytes = await bytesOf(body);
  if (!bytes) throw internalFailure(`a request body of type ${kindOf(body)} cannot be sent through the window shell`);
  built.body_base64 = bytesToBase64(bytes);
  built.content_type = headers.get("content-type") ?? "application/octet-stream";
  return built;
}

/**
 * A fault of the road through the shell itself, not of the network: it fails
 * like a shell command that failed inside ("internal"), so the page does not
 * tell the person to check a connection that is fine.
 */
function internalFailure(reason: string): ShellError {
  console.error(`[Brindlecast] команда api_request не выполнена`, reason);
  return new ShellError("internal");
}

/** Statuses whose responses carry no body. */
const NO_BODY = new Set([204, 205, 304]);

/** The Response for an `api_request` reply. */
export function toResponse(reply: ApiResponse): Response {
  const headers = new Headers({ "content-type": reply.content_type ?? "application/json" });
  if (reply.retry_after !== null) headers.set("retry-after", reply.retry_after);
  const init = { status: reply.status, headers };
  if (NO_BODY.has(reply.status)) return new Response(null, init);
  if (reply.body_base64) {
    const bytes = base64ToBytes(reply.body_base64);
    if (!bytes) throw internalFailure("the window shell answered with a body that is not Base64");
    return new Response(bytes, init);
  }
  return new Response(reply.body === "" ? null : reply.body, init);
}

/**
 * A fetch that sends the request through the window shell. A server error
 * status is an ordinary response; only a failed command (no session, network
 * failure, refused path) rejects, with the `ShellError`.
 */
export async function shellFetch(input: RequestInfo | URL, init?: RequestInit): Promise<Response> {
  const request = await apiRequestOf(input, init);
  const reply = await invokeShell<ApiResponse>("api_request", { request });
  return toResponse(reply);
}
