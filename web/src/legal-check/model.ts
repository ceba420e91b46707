// The Arbiscan screen's address state, region list, dates, badges and the shapes of an analysis.

import type { ArbiscanAnalysis } from "@/app-shell";

/** The address state of /legal-check. */
export interface LegalCheckSearch {
  q?: string;
  check?: string;
  email?: string;
  requested_by?: string;
  from?: string;
  until?: string;
  country?: string;
  risk?: string;
}

const day = /^\d{4}-\d{2}-\d{2}$/;
const countryCode = /^[A-Z]{2}$/;
export const riskLevels = ["low", "medium", "high", "critical"] as const;

function text(value: unknown): string | undefined {
  return typeof value === "string" && value.trim() !== "" ? value : undefined;
}

function matching(value: unknown, pattern: RegExp): string | undefined {
  return typeof value === "string" && pattern.test(value) ? value : undefined;
}

/** Keeps the known keys in their allowed forms; every known key is returned, refused ones as undefined. */
export function validateLegalCheckSearch(search: Record<string, unknown>): LegalCheckSearch {
  const risk = typeof search.risk === "string" && (riskLevels as readonly string[]).includes(search.risk) ? search.risk : undefined;
  return {
    q: text(search.q),
    check: text(search.check),
    email: text(search.email),
    requested_by: text(search.requested_by),
    from: matching(search.from, day),
    until: matching(search.until, day),
    country: matching(search.country, countryCode),
    risk,
  };
}

// ISO 3166-1 alpha-2 without the uninhabited and dependent territories the server does not know, plus Kosovo.
const allRegions = (
  "AD AE AF AG AI AL AM AO AR AS AT AU AW AX AZ BA BB BD BE BF BG BH BI BJ BL BM BN BO BQ BR BS BT BW BY BZ " +
  "CA CD CF CG CH CI CK CL CM CN CO CR CU CV CW CY CZ DE DJ DK DM DO DZ EC EE EG EH ER ES ET FI FJ FK FM FO FR " +
  "GA GB GD GE GF GG GH GI GL GM GN GP GQ GR GT GU GW GY HK HN HR HT HU ID IE IL IM IN IQ IR IS IT JE JM JO JP " +
  "KE KG KH KI KM KN KP KR KW KY KZ LA LB LC LI LK LR LS LT LU LV LY MA MC MD ME MF MG MH MK ML MM MN MO MP MQ " +
  "MR MS MT MU MV MW MX MY MZ NA NC NE NG NI NL NO NP NR NU NZ OM PA PE PF PG PH PK PL PM PR PS PT PW PY QA RE " +
  "RO RS RU RW SA SB SC SD SE SG SI SK SL SM SN SO SR SS ST SV SX SY SZ TC TD TG TH TJ TL TM TN TO TR TT TV TW " +
  "TZ UA UG US UY UZ VA VC VE VG VI VN VU WF WS XK YE YT ZA ZM ZW"
).split(" ");

/** The region codes the screen offers. */
export const regionCodes: ReadonlySet<string> = new Set(allRegions);

/** The regions shown first in every country list. */
export const leadingRegions = ["DE", "AT", "CH", "NL", "FR", "IT", "PL", "GB", "US"] as const;

/** A region's name in the interface language; undefined for a code outside the list. */
export function regionName(code: string | undefined | null, language: string): string | undefined {
  if (!code || !regionCodes.has(code)) return undefined;
  try {
    return new Intl.DisplayNames([language], { type: "region", fallback: "code" }).of(code) ?? code;
  } catch {
    return code;
  }
}

/** Every region: the leading nine, then the rest by their names in the interface language. */
export function regionList(language: string): { code: string; name: string }[] {
  const named = (code: string) => ({ code, name: regionName(code, language) ?? code });
  const lead = new Set<string>(leadingRegions);
  const rest = allRegions.filter((code) => !lead.has(code)).map(named);
  const collator = new Intl.Collator(language);
  rest.sort((a, b) => collator.compare(a.name, b.name));
  return [...leadingRegions.map(named), ...rest];
}

/**
 * A date of an analysis: nothing for an empty text, the text itself when it cannot be read, day, month, year,
 * hours and minutes in local time for a moment, and day, month and year read in UTC for a date alone.
 */
export function formatCheckDate(value: string | undefined | null, language: string): string {
  if (!value) return "";
  const date = new Date(value);
  if (Number.isNaN(date.getTime())) return value;
  if (value.includes("T")) {
    return new Intl.DateTimeFormat(language, {
      day: "2-digit", month: "2-digit", year: "numeric", hour: "2-digit", minute: "2-digit",
    }).format(date);
  }
  return new Intl.DateTimeFormat(language, { day: "2-digit", month: "2-digit", year: "numeric", timeZone: "UTC" }).format(date);
}

export type BadgeTone = "green" | "blue" | "violet" | "grey" | "amber" | "rose" | "red" | "redFilled";

export const assessmentTones: Readonly<Record<string, BadgeTone>> = {
  company_stronger: "green",
  customer_stronger: "blue",
  both_partly: "violet",
  neither_supported: "grey",
  insufficient_evidence: "amber",
  legal_review: "rose",
};

export const verdictTones: Readonly<Record<string, BadgeTone>> = {
  confirmed: "green",
  partly: "violet",
  contradicted: "rose",
  unsupported: "amber",
  disputed: "blue",
  unverifiable: "grey",
};

export const suspicionTones: Readonly<Record<string, BadgeTone>> = { possible: "amber", likely: "red" };

export const levelTones: Readonly<Record<string, BadgeTone>> = { low: "green", medium: "amber", high: "red", critical: "red" };

/** The history row's badge: running, failed (also without risk), else the risk level. */
export function stateBadge(entry: Pick<ListEntry, "status" | "risk">): { key: string; tone: BadgeTone; spinner?: boolean } {
  if (entry.status === "running") return { key: "legalCheck.status.running", tone: "grey", spinner: true };
  const risk = entry.risk;
  if (entry.status === "failed" || typeof risk !== "string" || !(riskLevels as readonly string[]).includes(risk)) {
    return { key: "legalCheck.status.failed", tone: "grey" };
  }
  return { key: `legalCheck.riskLevel.${risk}`, tone: risk === "critical" ? "redFilled" : levelTones[risk]! };
}

/** The failure text of an analysis that failed or has no report; no code counts as the AI not answering. */
export function failureKey(failure: unknown): string {
  return failure === "ai_refused" || failure === "interrupted" ? `legalCheck.failure.${failure}` : "legalCheck.failure.ai_unavailable";
}

/** A norm's address only when it is an http or https address; anything else is never made a link. */
export function safeNormUrl(url: unknown): string | undefined {
  if (typeof url !== "string") return undefined;
  try {
    const parsed = new URL(url.trim());
    return parsed.protocol === "http:" || parsed.protocol === "https:" ? parsed.href : undefined;
  } catch {
    return undefined;
  }
}

export interface Norm {
  citation?: string;
  url?: string;
  verified?: boolean;
  version?: string;
  explanation?: string;
}

export interface Source {
  label: string;
  kind?: "letter" | "note" | "comment" | string;
  inbound?: boolean;
  ticket_number?: number | string | null;
  at?: string | null;
}

export interface Report {
  risk?: string;
  legal_risk?: string;
  financial_risk?: string;
  law?: { country?: string; basis?: string; jurisdiction?: string; international?: string };
  customer?: { name?: string; kind?: string; country?: string; deal?: string; basis?: string };
  summary?: string;
  issues?: { title?: string; assessment?: string; reasoning?: string; uncertainty?: string; norms?: Norm[]; refs?: string[] }[];
  criminal?: { party?: string; offence?: string; suspicion?: string; reasoning?: string; norms?: Norm[]; refs?: string[] }[];
  positions?: { company?: string; customer?: string };
  chronology?: { at?: string; party?: string; event?: string; refs?: string[] }[];
  statements?: {
    party?: string; kind?: string; text?: string; verdict?: string;
    quote?: { original?: string; translation?: string }; refs?: string[];
  }[];
  contradictions?: { description?: string; refs?: string[] }[];
  deadlines?: { kind?: string; description?: string; due?: string; status?: string; refs?: string[] }[];
  financial?: string;
  risks?: { kind?: string; level?: string; description?: string }[];
  next_steps?: string[];
  missing_evidence?: string[];
  uncertainty?: string;
  conclusion?: string;
  reply?: { text?: string };
}

/** An analysis as the screen reads it. */
export interface Analysis extends ArbiscanAnalysis {
  customer_name?: string;
  requested_at?: string;
  finished_at?: string;
  requested_by?: string;
  failure?: string;
  language?: string;
  country?: string;
  deal_type?: string;
  comment?: string;
  prompt_name?: string;
  omitted?: number;
  sources?: Source[];
  report?: Report;
}

export interface ListEntry extends Analysis {
  risk?: string;
  law_country?: string;
  order_numbers?: string[];
}

/** The source label's description key and details: who wrote it, the ticket and the date. */
export function sourceKindKey(source: Source): string {
  if (source.kind === "note") return "legalCheck.source.note";
  if (source.kind === "comment") return "legalCheck.source.comment";
  return source.inbound ? "legalCheck.source.customer" : "legalCheck.source.company";
}

/** A list of texts without the blank ones. */
export function nonBlank(values: readonly (string | undefined | null)[]): string[] {
  return values.filter((value): value is string => typeof value === "string" && value.trim() !== "");
}

/** The number of letters and notes among the sources. */
export function countSources(sources: readonly Source[] | undefined): { letters: number; notes: number } {
  const list = sources ?? [];
  return { letters: list.filter((s) => s.kind === "letter").length, notes: list.filter((s) => s.kind === "note").length };
}

/** The PDF's file name: the address and the request day, without characters file systems refuse. */
export function pdfFileName(email: string, requestedAt: string | undefined): string {
  const name = `legal-check-${email}-${(requestedAt ?? "").slice(0, 10)}.pdf`;
  // eslint-disable-next-line no-control-regex
  return name.replace(/[<>:"/\\|?*\u0000-\u001f\u007f]/g, "_");
}
