// The mailboxes page and the connection wizard: group for new tickets, filing, history settings,
// counting, reading progress, archive import, new sign-in data, discovery, check and create.
//
// The fake mail servers behave by name: the password "wrong" is refused on reading, an outgoing
// host that starts with "bad-smtp" refuses the sign-in for sending, and the discovery knows the
// domains of DISCOVERIES (any other domain is found through its MX record).
import { randomUUID } from "node:crypto";
import { type App, type Ctx, me } from "../context.js";
import type { MailAccount } from "../data.js";
import { badRequest, forbidden, json, jsonBody, notFound, problem } from "../http.js";
import type { ServerState } from "../state.js";
import { holds } from "./settings.js";

export interface SyncFolder {
  name: string;
  read: boolean;
  on_server: boolean;
  initial_complete: boolean;
  fetched: number;
  remaining: number | null;
  stored: number | null;
  eta_seconds: number | null;
  deepening: { fetched: number; remaining: number | null } | null;
}

export interface SyncProgress {
  summary: { state: "not_started" | "gaps" | "initial_sync" | "complete"; folders_done: number; folders_read: number };
  folders: SyncFolder[];
}

export interface MailboxDetails {
  id: string;
  history_days: number | null;
  live_window_days: number;
  import: { paused: boolean; cancelled_at: string | null; connections: number };
  sync: SyncProgress;
  username: string;
  /** Kept only to check a new sign-in against; never answered. */
  password: string;
}

export const WRONG_PASSWORD = "wrong";

const ADDRESS = /^[^\s@]+@([a-z0-9-]+(\.[a-z0-9-]+)+)$/i;

interface Discovery {
  found: boolean;
  provider: string | null;
  protocol: "imap" | "pop3";
  imap: { host: string; port: number } | null;
  smtp: { host: string; port: number } | null;
  login: "password" | "app_password" | "oauth_only";
  help_url: string | null;
  source: "known" | "ispdb" | "dns" | "mx" | null;
}

/** What the discovery answers for these domains. */
export const DISCOVERIES: Record<string, Discovery> = {
  "mailhost.test": {
    found: true,
    provider: "Mailhost",
    protocol: "imap",
    imap: { host: "imap.mailhost.test", port: 993 },
    smtp: { host: "smtp.mailhost.test", port: 465 },
    login: "password",
    help_url: null,
    source: "known",
  },
  "apppass.test": {
    found: true,
    provider: "Apppass Mail",
    protocol: "imap",
    imap: { host: "imap.apppass.test", port: 993 },
    smtp: { host: "smtp.apppass.test", port: 587 },
    login: "app_password",
    help_url: "https://help.apppass.test/app-passwords",
    source: "known",
  },
  "outlook.test": {
    found: true,
    provider: "Microsoft",
    protocol: "imap",
    imap: { host: "outlook.office365.test", port: 993 },
    smtp: { host: "smtp.office365.test", port: 587 },
    login: "oauth_only",
    help_url: null,
    source: "known",
  },
  "pop.test": {
    found: true,
    provider: null,
    protocol: "pop3",
    imap: { host: "pop.pop.test", port: 995 },
    // An unencrypted port: the page offers and sends 465 instead.
    smtp: { host: "smtp.pop.test", port: 25 },
    login: "password",
    help_url: null,
    source: "dns",
  },
  "nowhere.test": { found: false, provider: null, protocol: "imap", imap: null, smtp: null, login: "password", help_url: null, source: null },
};

function defaultSync(): SyncProgress {
  return {
    summary: { state: "initial_sync", folders_done: 1, folders_read: 3 },
    folders: [
      { name: "INBOX", read: true, on_server: true, initial_complete: true, fetched: 1200, remaining: 0, stored: 1180, eta_seconds: null, deepening: null },
      { name: "Sent", read: true, on_server: true, initial_complete: false, fetched: 300, remaining: 450, stored: null, eta_seconds: 5_340, deepening: null },
      { name: "Archive/2019", read: true, on_server: true, initial_complete: false, fetched: 40, remaining: null, stored: null, eta_seconds: null, deepening: null },
      { name: "Spam", read: false, on_server: true, initial_complete: false, fetched: 0, remaining: null, stored: null, eta_seconds: null, deepening: null },
    ],
  };
}

/** A mailbox's settings beyond its list record, made on first use. */
export function mailboxDetails(state: ServerState, account: MailAccount): MailboxDetails {
  const all = state.collection<MailboxDetails>("mailbox-details");
  let found = all.find((d) => d.id === account.id);
  if (!found) {
    found = {
      id: account.id,
      history_days: 365,
      live_window_days: 30,
      import: { paused: false, cancelled_at: null, connections: 1 },
      sync: defaultSync(),
      username: account.address,
      password: "Mailbox-Pass-1",
    };
    all.push(found);
  }
  return found;
}

type Step = { ok: boolean; problem: string | null; said: string | null };

interface Connection {
  address: string;
  username: string;
  password: string;
  protocol: "imap" | "pop3";
  imap: { host: string; port: number };
  smtp: { host: string; port: number };
  history: { history_days: number | null; live_window_days: number };
}

function text(value: unknown): string | null {
  return typeof value === "string" ? value : null;
}

function connectionOf(body: Record<string, unknown> | null): Connection | string {
  if (!body) return "The body is a JSON object.";
  const address = text(body.address)?.trim() ?? "";
  if (!ADDRESS.test(address)) return "address is an email address.";
  const protocol = body.protocol;
  if (protocol !== "imap" && protocol !== "pop3") return "protocol is imap or pop3.";
  const imap = body.imap as Record<string, unknown> | undefined;
  const smtp = body.smtp as Record<string, unknown> | undefined;
  const history = body.history as Record<string, unknown> | undefined;
  if (!imap || typeof imap.host !== "string" || typeof imap.port !== "number") return "imap has host and port.";
  if (!smtp || typeof smtp.host !== "string" || typeof smtp.port !== "number") return "smtp has host and port.";
  if (!history || typeof history.live_window_days !== "number") return "history has history_days and live_window_days.";
  const days = history.history_days;
  if (days !== null && (typeof days !== "number" || !Number.isInteger(days) || days < 1)) return "history_days is whole days or null.";
  if (typeof body.password !== "string" || body.password === "") return "password is required.";
  return {
    address,
    username: text(body.username) ?? "",
    password: body.password,
    protocol,
    imap: { host: imap.host, port: imap.port },
    smtp: { host: smtp.host, port: smtp.port },
    history: { history_days: days as number | null, live_window_days: history.live_window_days },
  };
}

/** The fake servers' verdicts on reading and sending. */
function checkOf(connection: Connection): { ok: boolean; imap: Step; smtp: Step } {
  const encryptedIn = connection.imap.port === (connection.protocol === "pop3" ? 995 : 993);
  const imap: Step = !encryptedIn
    ? { ok: false, problem: "not_encrypted", said: null }
    : connection.imap.host.trim() === ""
      ? { ok: false, problem: "unreachable", said: null }
      : connection.password === WRONG_PASSWORD
        ? { ok: false, problem: "login_refused", said: "NO [AUTHENTICATIONFAILED] Invalid credentials" }
        : { ok: true, problem: null, said: null };
  const smtp: Step =
    connection.smtp.port !== 465 && connection.smtp.port !== 587
      ? { ok: false, problem: "not_encrypted", said: null }
      : connection.smtp.host.startsWith("bad-smtp")
        ? { ok: false, problem: "login_refused", said: "535 5.7.8 Authentication credentials invalid" }
        : { ok: true, problem: null, said: null };
  return { ok: imap.ok && smtp.ok, imap, smtp };
}

export function registerMailboxes(app: App, state: ServerState): void {
  const account = (c: Ctx): MailAccount | Response => {
    if (!holds(state, me(c), "mailboxes.edit")) return forbidden(c);
    const found = state.data.mailAccounts.find((a) => a.id === c.req.param("account"));
    return found ?? notFound(c);
  };

  app.put("/api/v1/mail-accounts/:account/default-group", async (c) => {
    const a = account(c);
    if (a instanceof Response) return a;
    const body = await jsonBody(c);
    const group = body?.default_group_id;
    if (group !== null && (typeof group !== "string" || !state.data.groups.some((g) => g.id === group))) {
      return badRequest(c, "default_group_id names a group, or is null.");
    }
    a.default_group_id = group as string | null;
    a.version++;
    return json(a);
  });

  // Unsorted tickets of the mailbox (those in no group) go into its group.
  app.post("/api/v1/mail-accounts/:account/file-tickets", (c) => {
    const a = account(c);
    if (a instanceof Response) return a;
    if (a.default_group_id === null) return badRequest(c, "The mailbox has no group for new tickets.", "no_default_group");
    let moved = 0;
    for (const ticket of state.data.tickets) {
      if (ticket.mail_account_id !== a.id || ticket.group_id !== null || ticket.trash) continue;
      ticket.group_id = a.default_group_id;
      state.touchTicket(ticket, me(c).id);
      moved++;
    }
    return json({ moved });
  });

  app.get("/api/v1/mail-accounts/:account/history", (c) => {
    const a = account(c);
    if (a instanceof Response) return a;
    const d = mailboxDetails(state, a);
    return json({ history_days: d.history_days, live_window_days: d.live_window_days });
  });

  app.put("/api/v1/mail-accounts/:account/history", async (c) => {
    const a = account(c);
    if (a instanceof Response) return a;
    const body = await jsonBody(c);
    const days = body?.history_days;
    const live = body?.live_window_days;
    if (days !== null && (typeof days !== "number" || !Number.isInteger(days) || days < 1)) return badRequest(c, "history_days is whole days or null.");
    if (typeof live !== "number" || !Number.isInteger(live) || live < 1 || live > 3650) return badRequest(c, "live_window_days is 1 to 3650.");
    const d = mailboxDetails(state, a);
    d.history_days = days as number | null;
    d.live_window_days = live;
    return json({ history_days: d.history_days, live_window_days: d.live_window_days });
  });

  // A mailbox whose sign-in the provider refuses cannot be counted.
  app.post("/api/v1/mail-accounts/:account/history/estimate", async (c) => {
    const a = account(c);
    if (a instanceof Response) return a;
    const body = await jsonBody(c);
    const days = body?.history_days;
    if (days !== null && (typeof days !== "number" || !Number.isInteger(days) || days < 1)) return badRequest(c, "history_days is whole days or null.");
    if (a.status === "degraded") return problem(c, 422, "mailbox_check_failed", "Unprocessable Content", "login_refused");
    const scale = days === null ? 40 : Math.max(1, Math.round((days as number) / 30));
    const folders = [
      { name: "INBOX", in_period: 120 * scale, stored: 1180 },
      { name: "Sent", in_period: 35 * scale, stored: 300 },
      { name: "Public/Shared", in_period: null, stored: 0 },
    ];
    return json({ total: folders.reduce((sum, f) => sum + (f.in_period ?? 0), 0), folders });
  });

  app.get("/api/v1/mail-accounts/:account/sync", (c) => {
    const a = account(c);
    if (a instanceof Response) return a;
    return json(mailboxDetails(state, a).sync);
  });

  app.get("/api/v1/mail-accounts/:account/history/import", (c) => {
    const a = account(c);
    if (a instanceof Response) return a;
    return json(mailboxDetails(state, a).import);
  });

  app.put("/api/v1/mail-accounts/:account/history/import", async (c) => {
    const a = account(c);
    if (a instanceof Response) return a;
    const body = await jsonBody(c);
    const connections = body?.connections;
    if (connections !== 1 && connections !== 2 && connections !== 3) return badRequest(c, "connections is 1, 2 or 3.");
    const d = mailboxDetails(state, a);
    d.import.connections = connections;
    return json(d.import);
  });

  for (const [verb, paused] of [
    ["pause", true],
    ["resume", false],
  ] as const) {
    app.post(`/api/v1/mail-accounts/:account/history/import/${verb}`, (c) => {
      const a = account(c);
      if (a instanceof Response) return a;
      const d = mailboxDetails(state, a);
      d.import.paused = paused;
      return json(d.import);
    });
  }

  // Imported tickets nobody has worked on (unassigned, still closed) go to the trash.
  app.post("/api/v1/mail-accounts/:account/history/import/cancel", (c) => {
    const a = account(c);
    if (a instanceof Response) return a;
    const user = me(c);
    const d = mailboxDetails(state, a);
    let trashed = 0;
    for (const ticket of state.data.tickets) {
      if (ticket.mail_account_id !== a.id || !ticket.imported || ticket.trash || ticket.assignee_id !== null) continue;
      ticket.trash = { deleted_by: user.id, purge_at: new Date(state.clock() + 30 * 86_400_000).toISOString() };
      state.touchTicket(ticket, user.id);
      trashed++;
    }
    d.import.cancelled_at = state.now();
    d.import.paused = false;
    return json({ trashed });
  });

  // The server checks the new sign-in before it keeps anything.
  app.put("/api/v1/mail-accounts/:account/login", async (c) => {
    const a = account(c);
    if (a instanceof Response) return a;
    const body = await jsonBody(c);
    const password = body?.password;
    if (typeof password !== "string" || password === "") return badRequest(c, "password is required.");
    const username = body!.username;
    if (username !== undefined && (typeof username !== "string" || username.trim() === "")) return badRequest(c, "username is a text when given.");
    if (password === WRONG_PASSWORD) {
      return problem(c, 422, "mailbox_login_refused", "Unprocessable Content", "NO [AUTHENTICATIONFAILED] Invalid credentials (Failure)");
    }
    const d = mailboxDetails(state, a);
    d.password = password;
    if (typeof username === "string") d.username = username;
    a.status = "active";
    a.version++;
    return json(a);
  });

  app.post("/api/v1/mail-accounts/discover", async (c) => {
    if (!holds(state, me(c), "mailboxes.edit")) return forbidden(c);
    const body = await jsonBody(c);
    const address = text(body?.address)?.trim() ?? "";
    const m = ADDRESS.exec(address);
    if (!m) return badRequest(c, "address is an email address.");
    const domain = m[1]!.toLowerCase();
    const known = DISCOVERIES[domain];
    if (known) return json(known);
    return json({
      found: true,
      provider: null,
      protocol: "imap",
      imap: { host: `mail.${domain}`, port: 993 },
      smtp: { host: `mail.${domain}`, port: 587 },
      login: "password",
      help_url: null,
      source: "mx",
    } satisfies Discovery);
  });

  app.post("/api/v1/mail-accounts/check", async (c) => {
    if (!holds(state, me(c), "mailboxes.edit")) return forbidden(c);
    const connection = connectionOf(await jsonBody(c));
    if (typeof connection === "string") return badRequest(c, connection);
    return json(checkOf(connection));
  });

  // Nothing is stored unless both reading and sending work.
  app.post("/api/v1/mail-accounts", async (c) => {
    if (!holds(state, me(c), "mailboxes.edit")) return forbidden(c);
    const connection = connectionOf(await jsonBody(c));
    if (typeof connection === "string") return badRequest(c, connection);
    const address = connection.address.toLowerCase();
    if (state.data.mailAccounts.some((a) => a.address.toLowerCase() === address)) {
      return problem(c, 409, "mail_account_exists", "Conflict", "This mailbox is already connected.");
    }
    const check = checkOf(connection);
    if (!check.ok) return problem(c, 422, "mailbox_check_failed", "Unprocessable Content", check.imap.ok ? check.smtp.problem ?? "refused" : check.imap.problem ?? "refused");
    const created: MailAccount = {
      id: randomUUID(),
      address,
      name: address,
      may_reply: true,
      default_group_id: null,
      status: "pending",
      version: 1,
    };
    state.data.mailAccounts.push(created);
    const d = mailboxDetails(state, created);
    d.history_days = connection.history.history_days;
    d.live_window_days = connection.history.live_window_days;
    d.username = connection.username;
    d.password = connection.password;
    d.sync = { summary: { state: "not_started", folders_done: 0, folders_read: 0 }, folders: [] };
    return json(created, 201);
  });
}
