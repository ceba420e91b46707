// The connection wizard's rules, free of React: the sign-in step's start from a discovery, the
// connection request, and the lines of a check result.

import { DEFAULT_HISTORY_DAYS, type TextRef } from "./model";

export type Protocol = "imap" | "pop3";
export type LoginKind = "password" | "app_password" | "oauth_only";
export type DiscoverySource = "known" | "ispdb" | "dns" | "mx";
export type SmtpPort = 465 | 587;

export interface ServerAddress {
  host: string;
  port: number;
}

export interface Discovery {
  found: boolean;
  provider: string | null;
  protocol: Protocol;
  imap: ServerAddress | null;
  smtp: ServerAddress | null;
  login: LoginKind;
  help_url: string | null;
  source: DiscoverySource | null;
}

export interface LoginForm {
  username: string;
  password: string;
  protocol: Protocol;
  incomingHost: string;
  smtpHost: string;
  smtpPort: SmtpPort;
  serversOpen: boolean;
  /** Days of history; null for all mail. */
  depth: number | null;
}

export interface ConnectionRequest {
  address: string;
  username: string;
  password: string;
  protocol: Protocol;
  imap: { host: string; port: number };
  smtp: { host: string; port: SmtpPort };
  history: { history_days: number | null; live_window_days: number };
}

export interface CheckStep {
  ok: boolean;
  problem: string | null;
  said: string | null;
}

export interface CheckAnswer {
  ok: boolean;
  imap: CheckStep;
  smtp: CheckStep;
}

export const WIZARD_LIVE_WINDOW_DAYS = 30;
export const SMTP_PORTS: readonly SmtpPort[] = [465, 587];

export function incomingPort(protocol: Protocol): number {
  return protocol === "pop3" ? 995 : 993;
}

/** The outgoing port: 465 or 587 as discovered; any other (or none) becomes 465, the page offers encrypted ports only. */
export function smtpPortOf(port: unknown): SmtpPort {
  return port === 587 ? 587 : 465;
}

/** The sign-in step as it starts from a discovery: the servers open at once when none were found. */
export function initialLogin(address: string, discovery: Discovery): LoginForm {
  const protocol: Protocol = discovery.protocol === "pop3" ? "pop3" : "imap";
  return {
    username: address.trim(),
    password: "",
    protocol,
    incomingHost: discovery.imap?.host ?? "",
    smtpHost: discovery.smtp?.host ?? "",
    smtpPort: smtpPortOf(discovery.smtp?.port),
    serversOpen: !discovery.found,
    depth: DEFAULT_HISTORY_DAYS,
  };
}

/** What check and create both receive, in one stable key order. */
export function connectionRequest(address: string, form: LoginForm): ConnectionRequest {
  return {
    address: address.trim(),
    username: form.username.trim(),
    password: form.password,
    protocol: form.protocol,
    imap: { host: form.incomingHost.trim(), port: incomingPort(form.protocol) },
    smtp: { host: form.smtpHost.trim(), port: smtpPortOf(form.smtpPort) },
    history: { history_days: form.depth, live_window_days: WIZARD_LIVE_WINDOW_DAYS },
  };
}

/** "Check and connect" is offered for a password and both hosts, never for a provider that allows only OAuth. */
export function canConnect(form: LoginForm, discovery: Discovery): boolean {
  return discovery.login !== "oauth_only" && form.password !== "" && form.incomingHost.trim() !== "" && form.smtpHost.trim() !== "";
}

/** The provider's help address, only when it is an http or https address. */
export function helpLinkOf(url: string | null | undefined): string | null {
  if (typeof url !== "string" || url.trim() === "") return null;
  try {
    const parsed = new URL(url.trim());
    return parsed.protocol === "http:" || parsed.protocol === "https:" ? parsed.href : null;
  } catch {
    return null;
  }
}

export type Banner =
  | { tone: "oauth"; title: TextRef; body: TextRef }
  | { tone: "found"; title: TextRef; body: TextRef; helpUrl: string | null }
  | { tone: "none"; title: TextRef; body: TextRef };

const SOURCES: readonly DiscoverySource[] = ["known", "ispdb", "dns", "mx"];

/** The banner above the sign-in form. */
export function bannerOf(discovery: Discovery): Banner {
  const provider = discovery.provider ?? "";
  if (discovery.login === "oauth_only") {
    return { tone: "oauth", title: { key: "mailboxes.found.oauthTitle", values: { provider } }, body: { key: "mailboxes.found.oauthText" } };
  }
  if (!discovery.found) {
    return { tone: "none", title: { key: "mailboxes.found.noneTitle" }, body: { key: "mailboxes.found.noneText" } };
  }
  const title: TextRef = provider !== "" ? { key: "mailboxes.found.provider", values: { provider } } : { key: "mailboxes.found.servers" };
  if (discovery.login === "app_password") {
    return { tone: "found", title, body: { key: "mailboxes.found.appPassword" }, helpUrl: helpLinkOf(discovery.help_url) };
  }
  const source = discovery.source && SOURCES.includes(discovery.source) ? discovery.source : "known";
  return { tone: "found", title, body: { key: `mailboxes.found.source.${source}` }, helpUrl: null };
}

export const CHECK_PROBLEMS = [
  "login_refused",
  "unreachable",
  "tls_failed",
  "timeout",
  "throttled",
  "not_encrypted",
  "refused",
  "protocol",
] as const;

export interface CheckLine {
  name: TextRef;
  ok: boolean;
  /** "works", or the problem's text. */
  status: TextRef;
  /** The server's own words, for a failed step that has them. */
  said: string | null;
}

function lineOf(name: string, step: CheckStep | undefined): CheckLine {
  const ok = step?.ok === true;
  const problem = step?.problem && (CHECK_PROBLEMS as readonly string[]).includes(step.problem) ? step.problem : "protocol";
  const said = !ok && typeof step?.said === "string" && step.said.trim() !== "" ? step.said : null;
  return { name: { key: name }, ok, status: { key: ok ? "mailboxes.check.ok" : `mailboxes.problem.${problem}` }, said };
}

/** The two lines of a check result: reading over the chosen protocol, then sending. */
export function checkLines(answer: CheckAnswer, protocol: Protocol): CheckLine[] {
  return [lineOf(protocol === "pop3" ? "mailboxes.check.pop3" : "mailboxes.check.imap", answer.imap), lineOf("mailboxes.check.smtp", answer.smtp)];
}
