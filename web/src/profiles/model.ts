// Rights profiles: the records of GET /profiles, the editor's draft and the rules that change it.

import type { RightGrant, RightScope } from "@/app-shell";
import { ApiError } from "@/public";

export type Format = "html" | "text" | "auto";

export interface Formats {
  new: Format;
  reply: Format;
  forward: Format;
}

export interface Profile {
  id: string;
  version: number;
  name: string;
  rights: RightGrant[];
  formats: Formats;
  download_extensions: string[];
  upload_extensions: string[];
  user_ids: string[];
}

export type CatalogueSection = "administration" | "system" | "items";

export interface CatalogueEntry {
  key: string;
  section: CatalogueSection;
  /** The right can be limited to one's own items. */
  personal: boolean;
}

export interface BuiltinProfile {
  role: string;
  rights: RightGrant[];
}

export interface ProfilesAnswer {
  items?: Profile[];
  catalogue?: CatalogueEntry[];
  builtin?: BuiltinProfile[];
}

export const sections: readonly CatalogueSection[] = ["administration", "system", "items"];
export const formatNames: readonly Format[] = ["html", "text", "auto"];
export const maxNameLength = 100;

export interface ProfileDraft {
  name: string;
  rights: RightGrant[];
  formats: Formats;
  download: string[];
  upload: string[];
  userIds: string[];
}

const defaultFormats: Formats = { new: "html", reply: "auto", forward: "auto" };

export function newDraft(): ProfileDraft {
  return { name: "", rights: [], formats: { ...defaultFormats }, download: ["*"], upload: ["*"], userIds: [] };
}

/** The editor's copy of a company profile; missing parts read as the new-profile defaults. */
export function draftOf(profile: Partial<Profile>): ProfileDraft {
  return {
    name: profile.name ?? "",
    rights: Array.isArray(profile.rights) ? profile.rights.map((grant) => ({ ...grant })) : [],
    formats: { ...defaultFormats, ...profile.formats },
    download: Array.isArray(profile.download_extensions) ? [...profile.download_extensions] : ["*"],
    upload: Array.isArray(profile.upload_extensions) ? [...profile.upload_extensions] : ["*"],
    userIds: Array.isArray(profile.user_ids) ? [...profile.user_ids] : [],
  };
}

/** A role's built-in profile shown as a profile: the role's name, the defaults and the role's rights. */
export function builtinDraft(builtin: BuiltinProfile, roleName: string): ProfileDraft {
  return { ...newDraft(), name: roleName, rights: builtin.rights.map((grant) => ({ ...grant })) };
}

/** A copy of a draft under a new name and without users. */
export function duplicateDraft(source: ProfileDraft, name: string): ProfileDraft {
  return { ...draftOf({}), ...structuredClone(source), name, userIds: [] };
}

/** The body of a create or replace: the trimmed name, then rights, formats and the two extension lists. */
export function profileBody(draft: ProfileDraft) {
  return {
    name: draft.name.trim(),
    rights: draft.rights,
    formats: draft.formats,
    download_extensions: draft.download,
    upload_extensions: draft.upload,
  };
}

/**
 * Ticks or unticks one box of a right: ticking gives scope all when the column is all or the
 * scope was all, else own; unticking own removes the grant; unticking all of a grant for all
 * leaves own for a personal right and removes it otherwise.
 */
export function toggleGrant(
  grants: readonly RightGrant[],
  entry: CatalogueEntry,
  column: RightScope,
  ticked: boolean,
): RightGrant[] {
  const existing = grants.find((grant) => grant.right === entry.key);
  const others = grants.filter((grant) => grant.right !== entry.key);
  const keep = [...grants];
  if (ticked) {
    const scope: RightScope = column === "all" || existing?.scope === "all" ? "all" : "own";
    return existing ? grants.map((grant) => (grant === existing ? { right: entry.key, scope } : grant)) : [...others, { right: entry.key, scope }];
  }
  if (!existing) return keep;
  if (column === "own") return others;
  if (existing.scope !== "all") return keep;
  return entry.personal ? grants.map((grant) => (grant === existing ? { right: entry.key, scope: "own" as const } : grant)) : others;
}

/**
 * The extension list a text field holds: split at white space, commas and semicolons, one leading
 * dot removed, lower-cased, empty entries and repeats dropped (the first one kept).
 */
export function parseExtensions(text: string): string[] {
  const seen = new Set<string>();
  for (const part of text.split(/[\s,;]+/u)) {
    const entry = (part.startsWith(".") ? part.slice(1) : part).toLowerCase();
    if (entry !== "") seen.add(entry);
  }
  return [...seen];
}

/** The two lists hold the same ids: equal size and every id of one in the other. */
export function sameUsers(a: readonly string[], b: readonly string[]): boolean {
  if (a.length !== b.length) return false;
  const set = new Set(a);
  return b.every((id) => set.has(id));
}

const errorKeys: Readonly<Record<string, string>> = {
  name_taken: "profiles.nameTaken",
  profile_in_use: "profiles.inUse",
  version_conflict: "profiles.stale",
  right_not_held: "profiles.rightNotHeld",
  would_lock_out: "profiles.wouldLockOut",
  profile_not_for_role: "profiles.notForRole",
  too_many_profiles: "profiles.tooMany",
};

/** The failure's code on this page: a bare 412 is a version conflict too. */
export function profileErrorCode(failure: unknown): string | undefined {
  if (!(failure instanceof ApiError)) return undefined;
  if (failure.status === 412) return "version_conflict";
  return failure.code;
}

/** The text key of a failed save, delete or profile assignment. */
export function profileErrorKey(failure: unknown): string {
  const code = profileErrorCode(failure);
  return (code !== undefined && Object.hasOwn(errorKeys, code) ? errorKeys[code] : undefined) ?? "profiles.failed";
}

export interface SaveTarget {
  id: string;
  version: number;
}

export interface SaveRequests {
  create(body: ReturnType<typeof profileBody>): Promise<Profile>;
  replace(target: SaveTarget, body: ReturnType<typeof profileBody>): Promise<Profile>;
  setUsers(id: string, userIds: string[]): Promise<unknown>;
}

/**
 * Creates (no target) or replaces the profile, then sends the chosen users when the answer holds
 * others. `onWritten` hears of the profile as soon as it exists on the server, so that a failing
 * users step leaves the editor editing it rather than creating it again.
 */
export async function saveProfile(
  target: SaveTarget | null,
  draft: ProfileDraft,
  requests: SaveRequests,
  onWritten: (profile: Profile) => void = () => {},
): Promise<Profile> {
  const body = profileBody(draft);
  const written = target ? await requests.replace(target, body) : await requests.create(body);
  onWritten(written);
  const answered = Array.isArray(written.user_ids) ? written.user_ids : [];
  if (!sameUsers(answered, draft.userIds)) await requests.setUsers(written.id, draft.userIds);
  return written;
}
