// The people page's rules: who may give which role, who gets which menu, and the texts of failures.

import { ApiError } from "@/public";

export type Role = "agent" | "team_lead" | "admin" | "auditor";
export const allRoles: readonly Role[] = ["agent", "team_lead", "admin", "auditor"];

export interface Member {
  id: string;
  name: string;
  email: string;
  role: string;
  /** "disabled", or another value for an active member. */
  status?: string;
}

export interface Invitation {
  id: string;
  email: string;
  role: string;
  /** "expired", or another value for a link that still works. */
  status?: string;
  expires_at?: string;
}

export type InviteLanguage = "de" | "en" | "ru";
export const inviteLanguages: readonly InviteLanguage[] = ["de", "en", "ru"];

/** An administrator may give every role; anyone else only agent and team lead. */
export function assignableRoles(myRole: string): readonly Role[] {
  return myRole === "admin" ? allRoles : ["agent", "team_lead"];
}

/** The interface language when it is English or German, else Russian. */
export function inviteLanguageOf(language: string): InviteLanguage {
  const base = language.toLowerCase().split("-")[0];
  return base === "en" || base === "de" ? base : "ru";
}

export function isDisabled(member: Pick<Member, "status">): boolean {
  return member.status === "disabled";
}

/** One or more characters other than white space and "@", "@", and one or more such characters. */
export function isEmailAddress(text: string): boolean {
  return /^[^\s@]+@[^\s@]+$/u.test(text.trim());
}

export interface MemberControls {
  /** The actions menu is shown. */
  actions: boolean;
  /** Its role items are disabled (an administrator's own row). */
  rolesLocked: boolean;
  /** "enable", "disable" or none (one's own row). */
  switchItem: "enable" | "disable" | null;
  /** The profile menu is shown (given at least one profile). */
  profileMenu: boolean;
}

/** What a row offers the signed-in person. */
export function memberControls(me: { id: string; role: string }, member: Member): MemberControls {
  const self = me.id === member.id;
  const actions = (assignableRoles(me.role) as readonly string[]).includes(member.role);
  const disabled = isDisabled(member);
  return {
    actions,
    rolesLocked: self && me.role === "admin",
    switchItem: !actions || self ? null : disabled ? "enable" : "disable",
    profileMenu: !disabled && (member.role === "agent" || member.role === "team_lead"),
  };
}

/** Who may take a disabled member's open tickets: every active colleague except the member. */
export function heirsOf(members: readonly Member[], leaving: Member): Member[] {
  return members.filter((member) => member.id !== leaving.id && !isDisabled(member));
}

const staffCodes = new Set(["last_admin", "own_account", "assignee_unavailable"]);

/** The text key of a failed role change, enable or disable. */
export function staffErrorKey(failure: unknown): string {
  return failure instanceof ApiError && staffCodes.has(failure.code) ? `staff.error.${failure.code}` : "staff.error.generic";
}

export type InviteError = { field: string } | { alert: string };

/** Where an invitation's failure shows: under the address, or as an alert. */
export function inviteErrorOf(failure: unknown): InviteError {
  const code = failure instanceof ApiError ? failure.code : undefined;
  switch (code) {
    case "user_exists":
      return { field: "people.error.userExists" };
    case "version_conflict":
      return { alert: "people.error.concurrent" };
    case "invalid_request":
      return { alert: "people.error.invalid" };
    case "forbidden":
      return { alert: "people.error.forbidden" };
    default:
      return { alert: "people.error.failed" };
  }
}
