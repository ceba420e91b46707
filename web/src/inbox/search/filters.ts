// The pure rules of the search box: its facets, chips and keys, and the period.

import type { InboxState } from "../state";

/** Everything the search box reads and sets: the search filters and the groups. */
export type BoxFilters = Partial<
  Pick<
    InboxState,
    | "q" | "subject" | "contact" | "groups" | "group" | "assignee" | "tag" | "mailbox" | "direction" | "has_attachments"
    | "overdue" | "from" | "until" | "order"
  >
>;

export const facets = [
  "group", "assignee", "subject", "tag", "contact", "mailbox", "direction", "has_attachments", "overdue", "period",
] as const;
export type Facet = (typeof facets)[number];

/** The facets whose value is typed and applied with Enter. */
export const textFacets: ReadonlySet<Facet> = new Set(["subject", "contact"]);

/** The filters that show as a chip after the groups and terms, in this order. */
export const chipFilters = [
  "group", "assignee", "tag", "subject", "contact", "mailbox", "direction", "has_attachments", "overdue", "from", "until",
] as const;
export type ChipFilter = (typeof chipFilters)[number];

/** What Backspace in the empty input removes when there is no term left, first found first. */
const backspaceOrder = [
  "contact", "subject", "tag", "assignee", "group", "mailbox", "direction", "has_attachments", "overdue", "from", "until",
] as const;

/** The box's filters taken from the inbox state. */
export function boxFiltersOf(state: InboxState): BoxFilters {
  const names = ["q", "subject", "contact", "groups", "group", "assignee", "tag", "mailbox", "direction", "has_attachments", "overdue", "from", "until", "order"] as const;
  const filters: Record<string, unknown> = {};
  for (const name of names) if (state[name] !== undefined) filters[name] = state[name];
  return filters as BoxFilters;
}

function withValue<K extends keyof BoxFilters>(filters: BoxFilters, name: K, value: BoxFilters[K] | undefined): BoxFilters {
  const next: BoxFilters = { ...filters };
  if (value === undefined || value === "") delete next[name];
  else next[name] = value;
  return next;
}

/** The free-text terms, one per line. */
export function termsOf(q: string | undefined): string[] {
  return (q ?? "").split("\n").filter((term) => term.trim() !== "");
}

/** The selected group ids. */
export function groupIdsOf(groups: string | undefined): string[] {
  return (groups ?? "").split(",").filter((id) => id !== "");
}

/** A new q term; a blank text or a term already present changes nothing. */
export function addTerm(filters: BoxFilters, text: string): BoxFilters {
  const term = text.trim();
  const terms = termsOf(filters.q);
  if (term === "" || terms.includes(term)) return filters;
  return { ...filters, q: [...terms, term].join("\n") };
}

export function removeTerm(filters: BoxFilters, term: string): BoxFilters {
  const rest = termsOf(filters.q).filter((entry) => entry !== term);
  return withValue(filters, "q", rest.join("\n"));
}

export function removeGroup(filters: BoxFilters, id: string): BoxFilters {
  const rest = groupIdsOf(filters.groups).filter((entry) => entry !== id);
  return withValue(filters, "groups", rest.join(","));
}

export function removeFilter(filters: BoxFilters, name: ChipFilter): BoxFilters {
  return withValue(filters, name, undefined);
}

/** A group picked from the group facet: added to groups, or the only one when it was already selected; no "none". */
export function pickGroup(filters: BoxFilters, id: string): BoxFilters {
  const ids = groupIdsOf(filters.groups);
  const next: BoxFilters = { ...filters, groups: ids.includes(id) ? id : [...ids, id].join(",") };
  delete next.group;
  return next;
}

/** "No group" picked from the group facet. */
export function pickNoGroup(filters: BoxFilters): BoxFilters {
  const next: BoxFilters = { ...filters, group: "none" };
  delete next.groups;
  return next;
}

export type EnterOutcome =
  | { kind: "none" }
  | { kind: "filters"; filters: BoxFilters }
  /** A term was added (or was blank or known already): record the text and close the panel. */
  | { kind: "term"; filters: BoxFilters; text: string };

/** Enter in the input: a text facet takes the trimmed value; other facets do nothing; no facet adds a term. */
export function enterKey(filters: BoxFilters, facet: Facet | undefined, text: string): EnterOutcome {
  if (facet === "subject" || facet === "contact") return { kind: "filters", filters: withValue(filters, facet, text.trim()) };
  if (facet !== undefined) return { kind: "none" };
  return { kind: "term", filters: addTerm(filters, text), text };
}

/** Backspace in the empty input without a facet: the last term goes, else the first set filter of the fixed order. */
export function backspaceKey(filters: BoxFilters): BoxFilters | undefined {
  const terms = termsOf(filters.q);
  if (terms.length > 0) return withValue(filters, "q", terms.slice(0, -1).join("\n"));
  for (const name of backspaceOrder) {
    const value = filters[name];
    if (value !== undefined && value !== "") return withValue(filters, name, undefined);
  }
  return undefined;
}

/** Whether any filter is set. */
export function hasFilters(filters: BoxFilters): boolean {
  return Object.entries(filters).some(([name, value]) => name !== "order" && value !== undefined && value !== "");
}

/** A period is valid when a bound is missing or from is earlier than until (dates "YYYY-MM-DD"). */
export function isValidPeriod(from: string, until: string): boolean {
  return from === "" || until === "" || from < until;
}

/** Applying a period: each non-empty date followed by "T00:00:00Z"; an empty field removes its bound. */
export function withPeriod(filters: BoxFilters, from: string, until: string): BoxFilters {
  const bound = (date: string) => (date === "" ? undefined : `${date}T00:00:00Z`);
  return withValue(withValue(filters, "from", bound(from)), "until", bound(until));
}

/** Case-insensitive match on the trimmed text (a blank text matches everything). */
export function matches(name: string, text: string): boolean {
  const needle = text.trim().toLocaleLowerCase();
  return needle === "" || name.toLocaleLowerCase().includes(needle);
}
