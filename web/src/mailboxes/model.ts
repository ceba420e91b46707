// The mailboxes page's records and the rules of its panels, free of React.

export type MailboxStatus = "pending" | "active" | "degraded" | "disabled";

export interface Mailbox {
  id: string;
  address: string;
  status: MailboxStatus;
  default_group_id: string | null;
}

export interface HistorySettings {
  /** Days of history to read; null for all mail. */
  history_days: number | null;
  live_window_days: number;
}

export interface EstimateFolder {
  name: string;
  /** Null when the server cannot count the folder. */
  in_period: number | null;
  stored: number;
}

export interface Estimate {
  total: number;
  folders: EstimateFolder[];
}

export type ReadingState = "not_started" | "gaps" | "initial_sync" | "complete";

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
  summary: { state: ReadingState; folders_done: number; folders_read: number };
  folders: SyncFolder[];
}

export interface ArchiveImport {
  paused: boolean;
  cancelled_at: string | null;
  connections: number;
}

export type PanelKind = "history" | "import" | "signature" | "password";

/** A text to show: its key and the values it takes. */
export interface TextRef {
  key: string;
  values?: Record<string, string | number>;
}

// --- Depth of history -----------------------------------------------------------------------------

export const HISTORY_DEPTHS = [30, 182, 365, 730, 1825] as const;
export const DEFAULT_HISTORY_DAYS = 365;
/** The select's value for "All mail" (the kit's select takes no empty value). */
export const ALL_MAIL = "all";

export interface DepthOption {
  value: string;
  text: TextRef;
}

/** The depth choices; a current value that is not one of them comes first, labelled by its days. */
export function depthOptions(current: number | null): DepthOption[] {
  const options: DepthOption[] = HISTORY_DEPTHS.map((days) => ({ value: String(days), text: { key: `history.depth.${days}` } }));
  options.push({ value: ALL_MAIL, text: { key: "history.depth.all" } });
  if (current !== null && !(HISTORY_DEPTHS as readonly number[]).includes(current)) {
    options.unshift({ value: String(current), text: { key: "history.days", values: { count: current } } });
  }
  return options;
}

export function depthValue(days: number | null): string {
  return days === null ? ALL_MAIL : String(days);
}

/** The depth a select value stands for: null for all mail. */
export function depthOf(value: string): number | null {
  if (value === ALL_MAIL) return null;
  const days = Number(value);
  return Number.isInteger(days) && days > 0 ? days : DEFAULT_HISTORY_DAYS;
}

// --- Live window ----------------------------------------------------------------------------------

export const LIVE_WINDOW_MAX = 3650;

/** The typed live window in days, or null when it is not a whole number from 1 to 3650. */
export function liveWindowOf(text: string): number | null {
  const trimmed = text.trim();
  if (!/^\d{1,4}$/.test(trimmed)) return null;
  const days = Number(trimmed);
  return days >= 1 && days <= LIVE_WINDOW_MAX ? days : null;
}

// --- Counting -------------------------------------------------------------------------------------

export const ESTIMATE_PROBLEMS = ["login_refused", "unreachable", "timeout", "throttled", "tls_failed"] as const;

/** The text of a failed count: the named problem of a failed mailbox check, else the general failure. */
export function estimateErrorKey(error: { code?: string; message?: string } | null | undefined): string {
  const problem = error?.message?.trim() ?? "";
  if (error?.code === "mailbox_check_failed" && (ESTIMATE_PROBLEMS as readonly string[]).includes(problem)) {
    return `history.estimateProblem.${problem}`;
  }
  return "history.estimateFailed";
}

// --- Reading progress -----------------------------------------------------------------------------

/** The time left: minutes rounded (at least 1) under 90 minutes, else hours rounded. */
export function etaText(seconds: number): TextRef {
  const minutes = Math.max(1, Math.round(seconds / 60));
  if (minutes < 90) return { key: "history.etaMinutes", values: { count: minutes } };
  return { key: "history.etaHours", values: { count: Math.round(minutes / 60) } };
}

export interface FolderLine {
  text: TextRef;
  /** The time left, when it is known and the line takes one. */
  eta: TextRef | null;
}

function countOrUnknown(value: number | null | undefined): number | string {
  return typeof value === "number" ? value : "?";
}

/** The folders the progress lists: those that are read and still on the server. */
export function shownFolders(folders: readonly SyncFolder[]): SyncFolder[] {
  return folders.filter((folder) => folder.read && folder.on_server);
}

/** What a folder's line says: loading older mail, read in full, or still reading. */
export function folderLine(folder: SyncFolder): FolderLine {
  const eta = typeof folder.eta_seconds === "number" ? etaText(folder.eta_seconds) : null;
  if (folder.deepening) {
    return {
      text: { key: "history.deepening", values: { fetched: folder.deepening.fetched, remaining: countOrUnknown(folder.deepening.remaining) } },
      eta,
    };
  }
  if (folder.initial_complete) {
    return { text: { key: "history.read", values: { count: folder.stored ?? folder.fetched } }, eta: null };
  }
  return { text: { key: "history.reading", values: { fetched: folder.fetched, remaining: countOrUnknown(folder.remaining) } }, eta };
}

// --- Archive import -------------------------------------------------------------------------------

export type ImportView = "complete" | "cancelled" | "paused" | "running";

/** Which status the import panel shows; only a running import of a mailbox read in full is "complete". */
export function importView(record: ArchiveImport, state: ReadingState | undefined): ImportView {
  if (record.cancelled_at) return "cancelled";
  if (record.paused) return "paused";
  return state === "complete" ? "complete" : "running";
}

export const CONNECTION_CHOICES = [1, 2, 3] as const;

/** The panels of the Configure menu, in menu order, with their labels. */
export const PANELS: readonly { kind: PanelKind; label: string }[] = [
  { kind: "history", label: "history.toggle" },
  { kind: "import", label: "history.importToggle" },
  { kind: "signature", label: "signature.mailbox.toggle" },
  { kind: "password", label: "mailboxes.relogin.toggle" },
];

/** The new sign-in data: the password, and the username (trimmed) only when one is given. */
export function loginBody(username: string, password: string): { password: string; username?: string } {
  const name = username.trim();
  return name === "" ? { password } : { password, username: name };
}
