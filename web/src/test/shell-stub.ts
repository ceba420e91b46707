// A stand-in for the window shell's script bridge, for tests.
//
// `installShellStub` puts a bridge object on `globalThis.__CORVANE_SHELL__`
// that answers `api_request` by sending the request to a fetch function (the
// server side of a test) and turns the answer into the shell's reply record
// the way the shell does. Other commands answer from the given results,
// failures or handlers; any other name is refused with the shell's own text.
//
// Browser tests cannot hand functions into the page, so `shellStubScript`
// gives the same stub as a self-contained script text, with JSON options only,
// for an init script (for example Playwright's `page.addInitScript`). The
// page's own fetch then carries the requests, to `origin` + the API path.
// The stub's handle is also kept on `globalThis.__CORVANE_SHELL_STUB__` so a
// browser test can read the calls and send channel messages.

export interface ShellStubCall {
  command: string;
  args: unknown;
}

export interface ShellStubOptions {
  /** Receives the forwarded REST requests; the environment's fetch when absent. */
  fetch?: (input: string, init: RequestInit) => Promise<Response>;
  /** Put before every request path; "" (the page's own origin) when absent. */
  origin?: string;
  /** The window label; "main" when absent. */
  label?: string;
  /** The JSON result of a command, by command name. */
  results?: Record<string, unknown>;
  /** The rejection of a command, by command name: an error record {code} or a plain text. */
  failures?: Record<string, unknown>;
  /** Answers a command from its (JSON round-tripped) arguments; may return a promise or throw. */
  handlers?: Record<string, (args: Record<string, unknown>) => unknown>;
}

export interface ShellStub {
  /** Every command call, in the order made, with its arguments as the shell would read them. */
  readonly calls: ShellStubCall[];
  /** The REST requests that reached `api_request`. */
  readonly requests: unknown[];
  /** Delivers a message on a channel the page registered (as the shell would: parsed from JSON). */
  send(channel: number, message: unknown): void;
  /** Ids of the channels registered so far. */
  channels(): number[];
  /** Removes the bridge from the global object. */
  uninstall(): void;
}

export type ShellStubScriptOptions = Omit<ShellStubOptions, "fetch" | "handlers">;

/**
 * Installs the stand-in bridge. Self-contained on purpose: `shellStubScript`
 * sends this function's source into a page, so it may use nothing from outside.
 */
export function installShellStub(options: ShellStubOptions = {}): ShellStub {
  const calls: ShellStubCall[] = [];
  const requests: unknown[] = [];
  const callbacks = new Map<number, (message: unknown) => void>();
  let nextChannel = 1;
  const json = (value: unknown): unknown => (value === undefined ? null : JSON.parse(JSON.stringify(value)));
  const has = (record: Record<string, unknown> | undefined, name: string): boolean =>
    record !== undefined && Object.prototype.hasOwnProperty.call(record, name);

  const toBase64 = (bytes: Uint8Array): string => {
    let binary = "";
    for (let start = 0; start < bytes.length; start += 0x8000) {
      binary += String.fromCharCode(...bytes.subarray(start, start + 0x8000));
    }
    return btoa(binary);
  };
  const fromBase64 = (text: string): Uint8Array<ArrayBuffer> => {
    const binary = atob(text);
    const bytes = new Uint8Array(binary.length);
    for (let index = 0; index < binary.length; index += 1) bytes[index] = binary.charCodeAt(index);
    return bytes;
  };
  const visible = (value: string | null): string | null =>
    value !== null && /^[\t\x20-\x7e]*$/.test(value) ? value : null;

  const apiRequest = async (args: Record<string, unknown>): Promise<unknown> => {
    const request = (args.request ?? {}) as Record<string, unknown>;
    requests.push(request);
    const path = request.path;
    if (typeof path !== "string" || !path.startsWith("/api/v1/")) throw { code: "forbidden" };
    const text = request.body ?? null;
    const binary = request.body_base64 ?? null;
    if (text !== null && binary !== null) throw { code: "bad_request" };
    const headers: Record<string, string> = {};
    let body: BodyInit | undefined;
    if (typeof text === "string") {
      headers["content-type"] = "application/json";
      body = text;
    } else if (typeof binary === "string") {
      headers["content-type"] = typeof request.content_type === "string" ? request.content_type : "application/octet-stream";
      body = fromBase64(binary);
    }
    if (typeof request.if_match === "string") headers["if-match"] = request.if_match;
    if (typeof request.idempotency_key === "string") headers["idempotency-key"] = request.idempotency_key;
    if (typeof request.if_none_match === "string") headers["if-none-match"] = request.if_none_match;
    const send = options.fetch ?? ((input: string, init: RequestInit) => globalThis.fetch(input, init));
    let response: Response;
    try {
      response = await send((options.origin ?? "") + path, { method: String(request.method), headers, body });
    } catch {
      throw { code: "network" };
    }
    const rawType = response.headers.get("content-type");
    const contentType = visible(rawType);
    const textual = rawType === null || contentType === null || contentType.includes("json") || contentType.startsWith("text/");
    const bytes = new Uint8Array(await response.arrayBuffer());
    return {
      status: response.status,
      body: textual ? new TextDecoder().decode(bytes) : "",
      body_base64: textual ? null : toBase64(bytes),
      content_type: contentType,
      retry_after: visible(response.headers.get("retry-after")),
    };
  };

  const answer = async (command: string, args: Record<string, unknown>): Promise<unknown> => {
    if (has(options.failures, command)) throw options.failures![command];
    const handler = options.handlers?.[command];
    if (handler) return handler(args);
    if (has(options.results, command)) return options.results![command];
    if (command === "api_request") return apiRequest(args);
    throw `Command ${command} not found`;
  };

  const bridge = Object.freeze({
    label: options.label ?? "main",
    invoke(command: string, args: object): Promise<unknown> {
      const read = json(args ?? {}) as Record<string, unknown>;
      calls.push({ command, args: read });
      return answer(command, read).then(json);
    },
    createChannel(onMessage: (message: unknown) => void) {
      const id = nextChannel;
      nextChannel += 1;
      callbacks.set(id, onMessage);
      return Object.freeze({ id, toJSON: () => `__CHANNEL__:${id}` });
    },
  });

  const stub: ShellStub = {
    calls,
    requests,
    send(channel, message) {
      const callback = callbacks.get(channel);
      if (!callback) throw new Error(`no channel ${channel}`);
      callback(json(message));
    },
    channels: () => Array.from(callbacks.keys()),
    uninstall() {
      const global = globalThis as Record<string, unknown>;
      if (global.__CORVANE_SHELL__ === bridge) delete global.__CORVANE_SHELL__;
      if (global.__CORVANE_SHELL_STUB__ === stub) delete global.__CORVANE_SHELL_STUB__;
    },
  };
  const global = globalThis as Record<string, unknown>;
  global.__CORVANE_SHELL__ = bridge;
  global.__CORVANE_SHELL_STUB__ = stub;
  return stub;
}

/** The stub as a script text that installs itself when run in a page before the application. */
export function shellStubScript(options: ShellStubScriptOptions = {}): string {
  return `(${installShellStub.toString()})(${JSON.stringify(options)});`;
}
