// The one request function of the REST client and its configuration.

export type HeaderMap = Record<string, string>;

export interface ApiClientConfig {
  /** Prefix put before every operation path. */
  baseUrl: string;
  /** Headers added to every request; asked anew for each request. */
  headers?: () => HeaderMap | undefined | Promise<HeaderMap | undefined>;
  /** Replaces the environment's fetch. */
  fetch?: typeof globalThis.fetch;
}

const defaultConfig: ApiClientConfig = { baseUrl: "/api/v1" };

let config: ApiClientConfig = defaultConfig;

/** Replaces the whole configuration; nothing of the previous one is kept. */
export function configureApiClient(next: ApiClientConfig): void {
  config = { ...next };
}

/** A request that the server answered with a status outside 200-299. */
export class ApiError extends Error {
  override readonly name = "ApiError";
  readonly status: number;
  readonly code: string;
  declare readonly retryAfter?: number;

  constructor(status: number, code: string, message: string, retryAfter?: number) {
    super(message);
    this.status = status;
    this.code = code;
    if (retryAfter !== undefined) Object.defineProperty(this, "retryAfter", { value: retryAfter, enumerable: true });
  }
}

function retryAfterOf(response: Response): number | undefined {
  const value = response.headers.get("retry-after");
  if (value === null || value.trim() === "") return undefined;
  const seconds = Number(value);
  return Number.isFinite(seconds) && seconds > 0 ? seconds : undefined;
}

function textOf(value: unknown): string | undefined {
  if (value === undefined || value === null) return undefined;
  return String(value);
}

async function errorOf(response: Response): Promise<ApiError> {
  const retryAfter = retryAfterOf(response);
  let code = "unknown";
  let message = response.statusText;
  try {
    const problem: unknown = JSON.parse(await response.text());
    if (problem !== null && typeof problem === "object") {
      const record = problem as Record<string, unknown>;
      code = textOf(record.code) ?? "unknown";
      message = textOf(record.detail) ?? textOf(record.title) ?? response.statusText;
    }
  } catch {
    // Not a problem document: the status speaks for itself.
  }
  return new ApiError(response.status, code, message, retryAfter);
}

async function mergedHeaders(init: RequestInit | undefined): Promise<Headers> {
  const headers = new Headers({ "content-type": "application/json" });
  const configured = config.headers ? await config.headers() : undefined;
  for (const [name, value] of Object.entries(configured ?? {})) headers.set(name, value);
  if (init?.headers) new Headers(init.headers).forEach((value, name) => headers.set(name, value));
  return headers;
}

/**
 * Sends one request to `baseUrl + path` and reads the answer: parsed JSON when
 * its content type names JSON, a Blob otherwise, nothing for 204 or an empty
 * body. Any status outside 200-299 throws `ApiError`; a transport failure
 * rejects with the fetch function's own error.
 */
export async function callApi(path: string, init?: RequestInit): Promise<unknown> {
  const headers = await mergedHeaders(init);
  const fetchFn = config.fetch ?? globalThis.fetch;
  const response = await fetchFn(config.baseUrl + path, { ...init, credentials: "include", headers });
  if (!response.ok) throw await errorOf(response);
  if (response.status === 204) return undefined;
  const contentType = response.headers.get("content-type");
  if (contentType?.includes("json")) {
    const text = await response.text();
    return text === "" ? undefined : (JSON.parse(text) as unknown);
  }
  const blob = await response.blob();
  // An answer that names no type and carries nothing is no value; a typed
  // binary answer stays a Blob even when empty (an empty file is a file).
  if (contentType === null && blob.size === 0) return undefined;
  return blob;
}

// ---------------------------------------------------------------------------
// Query strings

export type QueryScalar = string | number | boolean;
export type QueryValue = QueryScalar | null | undefined | readonly QueryScalar[];
export type QueryParams = Readonly<Record<string, QueryValue>>;

/**
 * The query string of `params` in their given order, with "?" in front, or ""
 * when nothing is left. Undefined values are left out, null is sent as "null",
 * a list is joined with commas unless its name is in `repeated`, in which case
 * the parameter is sent once per element.
 */
export function queryString(params: QueryParams | undefined, repeated: readonly string[] = []): string {
  if (!params) return "";
  const search = new URLSearchParams();
  for (const [name, value] of Object.entries(params)) {
    if (value === undefined) continue;
    if (value === null) search.append(name, "null");
    else if (Array.isArray(value)) {
      const list = value as readonly QueryScalar[];
      if (repeated.includes(name)) for (const element of list) search.append(name, String(element));
      else search.append(name, list.map(String).join(","));
    } else search.append(name, String(value));
  }
  const text = search.toString();
  return text === "" ? "" : `?${text}`;
}
