// The contacts screen's address state, a contact's names and the bodies of its changes.

/** The address state of /contacts: the search text and the chosen contact. */
export interface ContactsSearch {
  q?: string;
  contact?: string;
}

function nonBlank(value: unknown): string | undefined {
  return typeof value === "string" && value.trim() !== "" ? value : undefined;
}

/** Keeps `q` and `contact` only as non-blank texts; every known key is returned, refused ones as undefined. */
export function validateContactsSearch(search: Record<string, unknown>): ContactsSearch {
  return { q: nonBlank(search.q), contact: nonBlank(search.contact) };
}

export interface ContactCompany {
  id: string;
  name: string;
  version: number;
}

/** A contact as the list and the card give it; the card adds the dates and the version. */
export interface Contact {
  id: string;
  display_name?: string | null;
  emails: string[];
  company?: ContactCompany | null;
  ticket_count: number;
  first_seen_at?: string;
  last_seen_at?: string;
  version?: number;
}

function nameOf(contact: Pick<Contact, "display_name">): string | undefined {
  const name = contact.display_name?.trim();
  return name ? name : undefined;
}

/** The name, else the first address. */
export function contactLabel(contact: Pick<Contact, "display_name" | "emails">): string {
  return nameOf(contact) ?? contact.emails[0] ?? "";
}

/** The name with the first address in angle brackets, else the address. */
export function contactLongForm(contact: Pick<Contact, "display_name" | "emails">): string {
  const name = nameOf(contact);
  const address = contact.emails[0];
  if (name === undefined) return address ?? "";
  return address === undefined ? name : `${name} <${address}>`;
}

/** The body of a contact change: the trimmed name (null when empty) and the company (null for none). */
export function contactPatchBody(name: string, companyId: string | null): { display_name: string | null; company_id: string | null } {
  const trimmed = name.trim();
  return { display_name: trimmed === "" ? null : trimmed, company_id: companyId };
}

/** The list's query parameters: `q` only when set, newsletters false unless they are shown. */
export function contactListParams(q: string | undefined, newsletters: boolean): Record<string, string | number | boolean> {
  return { ...(q ? { q } : {}), newsletters, limit: 50 };
}
