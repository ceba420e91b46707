// The settings menu: four sections of pages, each page guarded by a right.

import type { Rights } from "./rights";

export type SettingsPath =
  | "/settings/company"
  | "/settings/people"
  | "/settings/profiles"
  | "/settings/teams"
  | "/settings/groups"
  | "/settings/filters"
  | "/settings/legal-check"
  | "/settings/mailboxes"
  | "/settings/templates"
  | "/settings/signatures"
  | "/settings/newsletters"
  | "/settings/rules"
  | "/settings/sla"
  | "/settings/webhooks"
  | "/settings/afterbuy"
  | "/settings/privacy"
  | "/settings/trash"
  | "/settings/archive";

export interface SettingsEntry {
  path: SettingsPath;
  /** Translation key of the page's label. */
  label: string;
  right: string;
}

export interface SettingsSection {
  /** Translation key of the section's title. */
  title: string;
  entries: readonly SettingsEntry[];
}

export const settingsMenu: readonly SettingsSection[] = [
  {
    title: "settings.section.company",
    entries: [
      { path: "/settings/company", label: "company.title", right: "tenant.edit" },
      { path: "/settings/people", label: "people.title", right: "users.edit" },
      { path: "/settings/profiles", label: "profiles.title", right: "profiles.edit" },
      { path: "/settings/teams", label: "teams.title", right: "teams.edit" },
      { path: "/settings/groups", label: "groups.title", right: "groups.edit" },
      { path: "/settings/filters", label: "filters.title", right: "filters.edit" },
      { path: "/settings/legal-check", label: "legalCheck.prompts.title", right: "tenant.edit" },
    ],
  },
  {
    title: "settings.section.mail",
    entries: [
      { path: "/settings/mailboxes", label: "mailboxes.title", right: "mailboxes.edit" },
      { path: "/settings/templates", label: "templates.title", right: "templates.edit" },
      { path: "/settings/signatures", label: "signatures.title", right: "signatures.edit" },
      { path: "/settings/newsletters", label: "newsletter.settingsTitle", right: "newsletters.edit" },
    ],
  },
  {
    title: "settings.section.automation",
    entries: [
      { path: "/settings/rules", label: "rules.title", right: "rules.edit" },
      { path: "/settings/sla", label: "sla.title", right: "sla.edit" },
      { path: "/settings/webhooks", label: "webhooks.title", right: "integrations.edit" },
      { path: "/settings/afterbuy", label: "afterbuy.title", right: "integrations.edit" },
    ],
  },
  {
    title: "settings.section.data",
    entries: [
      { path: "/settings/privacy", label: "privacy.title", right: "privacy.edit" },
      { path: "/settings/trash", label: "trash.settingsTitle", right: "privacy.edit" },
      { path: "/settings/archive", label: "archive.title", right: "archive.use" },
    ],
  },
];

/** Auditors always reach the archive; everyone else needs the entry's right with scope all. */
export function mayOpenSettingsEntry(entry: SettingsEntry, rights: Rights, role: string): boolean {
  return (role === "auditor" && entry.path === "/settings/archive") || rights.holds(entry.right);
}

/** The first page in menu order that the person may open, or undefined. */
export function firstSettingsEntry(rights: Rights, role: string): SettingsPath | undefined {
  for (const section of settingsMenu) {
    for (const entry of section.entries) if (mayOpenSettingsEntry(entry, rights, role)) return entry.path;
  }
  return undefined;
}

/** The menu entry of a path, if it has one. */
export function settingsEntryOf(path: string): SettingsEntry | undefined {
  for (const section of settingsMenu) {
    const found = section.entries.find((entry) => entry.path === path);
    if (found) return found;
  }
  return undefined;
}
