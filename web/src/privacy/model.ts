// The data-protection page's records and the rules its forms follow.

import type { TextKey } from "@/i18n";
import { randomUuid } from "@/public";

export type ErasurePriority = "archive_wins" | "erasure_wins";
export const erasurePriorities: readonly ErasurePriority[] = ["archive_wins", "erasure_wins"];

export interface Retention {
  retention_years: number;
  min_years: number;
  max_years: number;
  kept_until: string;
  locked: boolean;
  erasure_priority: ErasurePriority;
}

export interface LegalHold {
  id: string;
  reason: string;
  ticket_id?: string | null;
  created_at: string;
  released_at?: string | null;
}

export type Ground = "retention_obligation" | "legal_claims" | "other_participants";

export interface ErasureRequest {
  id: string;
  address: string;
  requested_at: string;
  resolution: ErasurePriority;
  status: "pending" | "shredding" | "done";
  completed_at?: string | null;
  outcome?: {
    erased: number;
    held: number;
    pseudonymized: number;
    tickets_emptied: number;
    replies_cancelled: number;
    key_destroyed: boolean;
  } | null;
  justification?: {
    grounds: Ground[];
    kept_until?: string | null;
    held_tickets: { id: string; number: number }[];
  } | null;
}

export interface SubjectExport {
  id: string;
  address: string;
  requested_at: string;
  status: "pending" | "ready" | "expired";
  expires_at?: string | null;
  messages?: number;
  unreadable?: number;
  size?: number;
}

/** The route's search: `subject` only as a non-empty trimmed text. */
export interface PrivacySearch {
  subject: string | undefined;
}

export function validatePrivacySearch(raw: Record<string, unknown>): PrivacySearch {
  const subject = typeof raw.subject === "string" ? raw.subject.trim() : "";
  return { subject: subject === "" ? undefined : subject };
}

/**
 * The last day a term that ends at `endsAt` still covers, as a long date in UTC: a term that
 * ends at midnight shows the day before. Null for a time stamp that cannot be read.
 */
export function formatKeptThrough(endsAt: string | null | undefined, language: string): string | null {
  const end = endsAt ? Date.parse(endsAt) : Number.NaN;
  if (Number.isNaN(end)) return null;
  return new Intl.DateTimeFormat(language, { dateStyle: "long", timeZone: "UTC" }).format(new Date(end - 1));
}

/** The typed term as a whole number of years when it may be saved over the saved record, else null. */
export function savableTerm(text: string, record: Pick<Retention, "retention_years" | "min_years" | "max_years">): number | null {
  const trimmed = text.trim();
  if (!/^\d+$/.test(trimmed)) return null;
  const years = Number(trimmed);
  if (years < record.min_years || years > record.max_years || years === record.retention_years) return null;
  return years;
}

export const reasonLimit = 500;

/** Unicode code points, so an emoji counts once. */
export function codePointCount(text: string): number {
  let count = 0;
  for (const _ of text) count += 1;
  return count;
}

export function mayPlaceReason(reason: string): boolean {
  const trimmed = reason.trim();
  return trimmed !== "" && codePointCount(trimmed) <= reasonLimit;
}

/** The holds in force: company holds (listed) and the number of ticket holds. */
export function holdsInForce(holds: readonly LegalHold[]): { company: LegalHold[]; tickets: number } {
  const live = holds.filter((hold) => !hold.released_at);
  return { company: live.filter((hold) => !hold.ticket_id), tickets: live.filter((hold) => hold.ticket_id).length };
}

const erasureErrors: Readonly<Record<string, TextKey>> = {
  invalid_request: "erasure.error.invalid_request",
  not_a_subject: "erasure.error.not_a_subject",
  erasure_pending: "erasure.error.erasure_pending",
};

const exportErrors: Readonly<Record<string, TextKey>> = {
  invalid_request: "subjectExport.error.invalid_request",
  not_a_subject: "subjectExport.error.not_a_subject",
  subject_export_pending: "subjectExport.error.subject_export_pending",
};

function own(table: Readonly<Record<string, TextKey>>, code: string | undefined): TextKey | undefined {
  return code !== undefined && Object.hasOwn(table, code) ? table[code] : undefined;
}

export function erasureErrorKey(code: string | undefined): TextKey {
  return own(erasureErrors, code) ?? "erasure.error.generic";
}

export function exportErrorKey(code: string | undefined): TextKey {
  return own(exportErrors, code) ?? "subjectExport.error.generic";
}

type Translate = (key: TextKey, values?: Record<string, unknown>) => string;

/** One line per ground of a finished erasure's justification, in the order the server gave. */
export function justificationLines(
  justification: ErasureRequest["justification"],
  t: Translate,
  language: string,
): string[] {
  if (!justification) return [];
  return justification.grounds.map((ground) => {
    switch (ground) {
      case "retention_obligation":
        return t("erasure.ground.retention_obligation", {
          date: formatKeptThrough(justification.kept_until, language) ?? t("erasure.unknownDate"),
        });
      case "legal_claims":
        return t("erasure.ground.legal_claims", {
          tickets: justification.held_tickets.map((ticket) => `№${ticket.number}`).join(", "),
        });
      default:
        return t("erasure.ground.other_participants");
    }
  });
}

export function erasureUnfinished(items: readonly ErasureRequest[]): boolean {
  return items.some((item) => item.status !== "done");
}

export function exportsUnfinished(items: readonly SubjectExport[]): boolean {
  return items.some((item) => item.status === "pending");
}

export interface KeyMaker {
  /** The key for a payload: the same while the payload's JSON stays the same. */
  keyFor(payload: unknown): string;
  /** Forgets the kept key, so the next request gets a new one whatever its payload. */
  renew(): void;
}

/** A key maker of the kind `useIdempotencyKey` returns, that can start over after a success. */
export function keyMaker(random: () => string = randomUuid): KeyMaker {
  let last: { json: string; key: string } | null = null;
  return {
    keyFor(payload) {
      const json = JSON.stringify(payload) ?? "";
      if (last && last.json === json) return last.key;
      last = { json, key: random() };
      return last.key;
    },
    renew() {
      last = null;
    },
  };
}
