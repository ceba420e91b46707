// A small client of the fake server for tests: keeps the session cookie and the CSRF token like the
// web interface does, or sends a bearer token like the desktop program. Works in-process (the Hono
// app's fetch) and against a running server (global fetch with its URL).
import { SEED_PASSWORD } from "./seed.js";

export type Fetcher = (request: Request) => Response | Promise<Response>;

export interface Answer<T = any> {
  status: number;
  headers: Headers;
  /** Parsed JSON when the answer is JSON, else the text ("" for no body). */
  body: T;
  text: string;
}

export interface RequestOptions {
  json?: unknown;
  form?: Record<string, string>;
  body?: BodyInit;
  headers?: Record<string, string>;
  /** Leave out the CSRF token even when one is known. */
  noCsrf?: boolean;
}

export class FakeClient {
  cookie: string | null = null;
  csrf: string | null = null;
  bearer: string | null = null;

  constructor(
    private readonly fetcher: Fetcher,
    readonly base = "http://127.0.0.1",
  ) {}

  /** A client of a running server at `url`. */
  static remote(url: string): FakeClient {
    return new FakeClient((r) => fetch(r), url);
  }

  async request<T = any>(method: string, path: string, options: RequestOptions = {}): Promise<Answer<T>> {
    const headers = new Headers(options.headers);
    let body: BodyInit | undefined = options.body;
    if (options.json !== undefined) {
      headers.set("content-type", "application/json");
      body = JSON.stringify(options.json);
    } else if (options.form !== undefined) {
      headers.set("content-type", "application/x-www-form-urlencoded");
      body = new URLSearchParams(options.form).toString();
    }
    if (this.cookie && !headers.has("cookie")) headers.set("cookie", this.cookie);
    if (this.csrf && !options.noCsrf && !headers.has("x-csrf-token")) headers.set("x-csrf-token", this.csrf);
    if (this.bearer && !headers.has("authorization")) headers.set("authorization", `Bearer ${this.bearer}`);
    const res = await this.fetcher(new Request(this.base + path, { method, headers, body, redirect: "manual" }));
    const setCookie = res.headers.get("set-cookie");
    if (setCookie) {
      const first = setCookie.split(";")[0]!;
      this.cookie = /=$/.test(first) || /Max-Age=0/i.test(setCookie) ? null : first;
    }
    const text = await res.text();
    const type = res.headers.get("content-type") ?? "";
    let parsed: unknown = text;
    if (type.includes("json") && text !== "") parsed = JSON.parse(text);
    return { status: res.status, headers: res.headers, body: parsed as T, text };
  }

  get<T = any>(path: string, options?: RequestOptions) {
    return this.request<T>("GET", path, options);
  }
  post<T = any>(path: string, json?: unknown, options: RequestOptions = {}) {
    return this.request<T>("POST", path, { ...options, json });
  }
  put<T = any>(path: string, json?: unknown, options: RequestOptions = {}) {
    return this.request<T>("PUT", path, { ...options, json });
  }
  patch<T = any>(path: string, json?: unknown, options: RequestOptions = {}) {
    return this.request<T>("PATCH", path, { ...options, json });
  }
  delete<T = any>(path: string, options?: RequestOptions) {
    return this.request<T>("DELETE", path, options);
  }

  /** Signs in with e-mail and password; keeps the cookie and the CSRF token of the answer. */
  async login(email: string, password = SEED_PASSWORD): Promise<Answer> {
    const a = await this.post("/api/v1/auth/login", { email, password });
    if (a.status === 200) this.csrf = a.body.csrf_token;
    return a;
  }
}

/** A PKCE verifier and its S256 challenge, as the desktop program makes them. */
export async function pkcePair(): Promise<{ verifier: string; challenge: string }> {
  const { randomBytes, createHash } = await import("node:crypto");
  const verifier = randomBytes(32).toString("base64url");
  const challenge = createHash("sha256").update(verifier).digest("base64url");
  return { verifier, challenge };
}

export interface DesktopTokens {
  access_token: string;
  refresh_token: string;
}

/**
 * The desktop sign-in without a browser: a browser session grants the consent, and the code is
 * exchanged as the program would. Answers the token pair.
 */
export async function desktopSignIn(
  fetcher: Fetcher,
  email: string,
  base = "http://127.0.0.1",
  redirectUri = "http://127.0.0.1:45678/callback",
): Promise<DesktopTokens> {
  const browser = new FakeClient(fetcher, base);
  const login = await browser.login(email);
  if (login.status !== 200) throw new Error(`sign-in failed: ${login.status}`);
  const { verifier, challenge } = await pkcePair();
  const auth = await browser.post("/api/v1/oauth/authorize", {
    client_id: "corvane-desktop",
    redirect_uri: redirectUri,
    code_challenge: challenge,
    code_challenge_method: "S256",
    state: "s".repeat(43),
  });
  if (auth.status !== 200) throw new Error(`authorize failed: ${auth.status} ${auth.text}`);
  const code = new URL(auth.body.redirect_to).searchParams.get("code")!;
  const program = new FakeClient(fetcher, base);
  const tokens = await program.request("POST", "/api/v1/oauth/token", {
    form: { grant_type: "authorization_code", code, redirect_uri: redirectUri, code_verifier: verifier, client_id: "corvane-desktop" },
  });
  if (tokens.status !== 200) throw new Error(`token exchange failed: ${tokens.status} ${tokens.text}`);
  return tokens.body;
}
