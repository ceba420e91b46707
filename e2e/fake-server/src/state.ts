import type { Change, Data, Notification, Ticket, User } from "./data.js";
import { seedData, type SeedOptions } from "./seed.js";
import { formToken, iso, randomToken, sha256base64url } from "./util.js";

/** A browser session, found by its cookie. */
export interface WebSession {
  id: string;
  userId: string;
  csrf: string;
  stage: "active" | "totp_required" | "totp_setup_required";
  createdAt: string;
  lastSeen: string;
  userAgent: string | null;
}

/** The tokens of one desktop (or phone) sign-in: one access token and one current refresh token at a time. */
export interface TokenFamily {
  id: string;
  userId: string;
  clientId: string;
  deviceLabel: string | null;
  csrf: string;
  access: string | null;
  refresh: string;
  /** Refresh tokens that were already exchanged; presenting one again revokes the family. */
  spent: string[];
  /** Access tokens that were replaced; kept so tests can search a page for every token ever issued. */
  pastAccess: string[];
  revoked: boolean;
  createdAt: string;
}

export interface AuthorizationCode {
  code: string;
  userId: string;
  clientId: string;
  redirectUri: string;
  challenge: string;
  deviceLabel: string | null;
  expiresAt: number;
  used: boolean;
  familyId: string | null;
}

export interface LoggedRequest {
  seq: number;
  at: string;
  method: string;
  path: string;
  query: string;
  headers: Record<string, string>;
  body: string;
  status: number;
  auth: "bearer" | "cookie" | "none";
  user: string | null;
  injected: boolean;
  replayed: boolean;
}

export interface InjectedAnswer {
  id: number;
  method: string | null;
  /** The request path (without query); a trailing "*" matches any rest. */
  path: string;
  status: number;
  body: unknown;
  headers: Record<string, string>;
  /** How many requests it answers; 0 means every one. */
  times: number;
  delay_ms: number;
  used: number;
}

interface StoredAnswer {
  fingerprint: string;
  status: number;
  headers: [string, string][];
  body: string;
}

export type Principal =
  | { kind: "cookie"; user: User; session: WebSession }
  | { kind: "bearer"; user: User; family: TokenFamily; token: string };

export type EventListener = (event: { type: "changed" } | { type: "session_ended"; sessionId: string }) => void;

export interface StateOptions extends SeedOptions {
  /** Clock of the server, in ms; tests may move it. */
  clock?: () => number;
}

/** Every piece of the fake server's memory. `reset` seeds it anew. */
export class ServerState {
  data!: Data;
  sessions = new Map<string, WebSession>();
  families = new Map<string, TokenFamily>();
  codes = new Map<string, AuthorizationCode>();
  log: LoggedRequest[] = [];
  answers: InjectedAnswer[] = [];
  idempotency = new Map<string, StoredAnswer>();
  changes: Change[] = [];
  /** Changes older than this sequence are gone: a cursor below it answers 410. */
  oldestSeq = 1;
  seq = 0;
  failedLogins = new Map<string, number>();
  listeners = new Set<EventListener>();
  private logSeq = 0;
  private answerSeq = 0;
  readonly clock: () => number;
  private readonly seedOptions: SeedOptions;

  constructor(options: StateOptions = {}) {
    this.clock = options.clock ?? (() => Date.now());
    this.seedOptions = options;
    this.reset();
  }

  reset(options: SeedOptions = {}): void {
    this.data = seedData({ ...this.seedOptions, now: this.seedOptions.now ?? this.clock(), ...options });
    this.sessions.clear();
    this.families.clear();
    this.codes.clear();
    this.log = [];
    this.answers = [];
    this.idempotency.clear();
    this.changes = [];
    this.oldestSeq = 1;
    this.seq = 0;
    this.failedLogins.clear();
  }

  now(): string {
    return iso(this.clock());
  }

  // --- people -------------------------------------------------------------------------------------

  userById(id: string | null | undefined): User | undefined {
    return id ? this.data.users.find((u) => u.id === id) : undefined;
  }

  userByEmail(email: string): User | undefined {
    const e = email.trim().toLowerCase();
    return this.data.users.find((u) => u.email.toLowerCase() === e);
  }

  /** A person given by id or e-mail address. */
  person(ref: string): User | undefined {
    return this.userById(ref) ?? this.userByEmail(ref);
  }

  // --- browser sessions ---------------------------------------------------------------------------

  createSession(user: User, userAgent: string | null): WebSession {
    const stage =
      user.totp === "enabled" ? "totp_required" : user.totp === "setup_required" ? "totp_setup_required" : "active";
    const s: WebSession = {
      id: randomToken(24),
      userId: user.id,
      csrf: randomToken(24),
      stage,
      createdAt: this.now(),
      lastSeen: this.now(),
      userAgent,
    };
    this.sessions.set(s.id, s);
    return s;
  }

  endSession(id: string): void {
    if (this.sessions.delete(id)) this.emit({ type: "session_ended", sessionId: id });
  }

  // --- OAuth --------------------------------------------------------------------------------------

  issueCode(entry: Omit<AuthorizationCode, "code" | "used" | "familyId" | "expiresAt">): AuthorizationCode {
    const code: AuthorizationCode = {
      ...entry,
      code: formToken("ac"),
      used: false,
      familyId: null,
      expiresAt: this.clock() + 10 * 60_000,
    };
    this.codes.set(code.code, code);
    return code;
  }

  /** Checks a PKCE verifier against an S256 challenge. */
  static verifierMatches(verifier: string, challenge: string): boolean {
    return /^[A-Za-z0-9\-._~]{43,128}$/.test(verifier) && sha256base64url(verifier) === challenge;
  }

  createFamily(userId: string, clientId: string, deviceLabel: string | null): TokenFamily {
    const f: TokenFamily = {
      id: randomToken(12),
      userId,
      clientId,
      deviceLabel,
      csrf: randomToken(24),
      access: formToken("at"),
      refresh: formToken("rt"),
      spent: [],
      pastAccess: [],
      revoked: false,
      createdAt: this.now(),
    };
    this.families.set(f.id, f);
    return f;
  }

  rotate(f: TokenFamily): void {
    f.spent.push(f.refresh);
    if (f.access) f.pastAccess.push(f.access);
    f.refresh = formToken("rt");
    f.access = formToken("at");
  }

  revokeFamily(f: TokenFamily): void {
    f.revoked = true;
    if (f.access) f.pastAccess.push(f.access);
    f.access = null;
  }

  familyByAccess(token: string): TokenFamily | undefined {
    for (const f of this.families.values()) if (!f.revoked && f.access === token) return f;
    return undefined;
  }

  /** Every token ever issued, for tests that make sure none reaches a page. */
  allTokens(): string[] {
    const out: string[] = [];
    for (const f of this.families.values()) {
      out.push(f.refresh, ...f.spent, ...f.pastAccess);
      if (f.access) out.push(f.access);
    }
    for (const c of this.codes.values()) out.push(c.code);
    return out;
  }

  // --- request log and injected answers -----------------------------------------------------------

  appendLog(entry: Omit<LoggedRequest, "seq">): LoggedRequest {
    const full = { seq: ++this.logSeq, ...entry };
    this.log.push(full);
    if (this.log.length > 20_000) this.log.splice(0, this.log.length - 20_000);
    return full;
  }

  addAnswer(a: Omit<InjectedAnswer, "id" | "used">): InjectedAnswer {
    const full = { ...a, id: ++this.answerSeq, used: 0 };
    this.answers.push(full);
    return full;
  }

  takeAnswer(method: string, path: string): InjectedAnswer | undefined {
    const a = this.answers.find(
      (x) =>
        (x.method === null || x.method === method) &&
        (x.path.endsWith("*") ? path.startsWith(x.path.slice(0, -1)) : x.path === path),
    );
    if (!a) return undefined;
    a.used++;
    if (a.times > 0 && a.used >= a.times) this.answers = this.answers.filter((x) => x !== a);
    return a;
  }

  // --- idempotency --------------------------------------------------------------------------------

  storedAnswer(key: string): StoredAnswer | undefined {
    return this.idempotency.get(key);
  }

  storeAnswer(key: string, answer: StoredAnswer): void {
    this.idempotency.set(key, answer);
  }

  // --- change feed --------------------------------------------------------------------------------

  recordChange(change: Omit<Change, "seq">): Change {
    const full = { seq: ++this.seq, ...change };
    this.changes.push(full);
    this.emit({ type: "changed" });
    return full;
  }

  /** Forgets every change so far: cursors from before answer 410. */
  expireChanges(): void {
    this.oldestSeq = this.seq + 1;
    this.changes = [];
  }

  emit(event: Parameters<EventListener>[0]): void {
    for (const l of this.listeners) l(event);
  }

  // --- records ------------------------------------------------------------------------------------

  ticket(id: string): Ticket | undefined {
    return this.data.tickets.find((t) => t.id === id);
  }

  touchTicket(t: Ticket, actorId: string | null): void {
    t.version++;
    t.updated_at = this.now();
    this.recordChange({ object_type: "ticket", object_id: t.id, op: "update", ticket_id: t.id });
    void actorId;
  }

  notify(user: User, entry: Partial<Notification> & { type: string }): Notification {
    const ticket = entry.ticket_id ? this.ticket(entry.ticket_id) : undefined;
    const existing = this.data.notifications.find(
      (n) => n.user_id === user.id && !n.read && n.type === entry.type && n.ticket_id === (entry.ticket_id ?? null),
    );
    if (existing) {
      existing.count++;
      existing.updated_at = this.now();
      this.recordChange({ object_type: "notification", object_id: existing.id, op: "update" });
      return existing;
    }
    const n: Notification = {
      id: crypto.randomUUID(),
      user_id: user.id,
      count: 1,
      read: false,
      ticket_id: ticket?.id ?? null,
      ticket_number: ticket?.number ?? null,
      object_type: ticket ? "ticket" : "company",
      object_id: ticket?.id ?? this.data.company.id,
      actor: { type: "user", id: null },
      updated_at: this.now(),
      ...entry,
    };
    this.data.notifications.push(n);
    this.recordChange({ object_type: "notification", object_id: n.id, op: "create" });
    return n;
  }

  /** A collection of records that a later screen adds; created empty on first use. */
  collection<T>(name: string): T[] {
    let c = this.data.extra.get(name);
    if (!c) {
      c = [];
      this.data.extra.set(name, c);
    }
    return c as T[];
  }
}
