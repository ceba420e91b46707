// Company settings, trusted sender domains, rights profiles, invitations and the staff actions of the
// people page. Rights follow the web interface's model: an administrator holds every right, anyone
// else the grants of their profile, or of their role without one.
import { randomBytes } from "node:crypto";
import { type App, type Ctx, me } from "../context.js";
import type { Profile, RightGrant, Role, User } from "../data.js";
import { badRequest, checkIfMatch, forbidden, json, jsonBody, noContent, notFound, problem } from "../http.js";
import type { ServerState } from "../state.js";

/** The rights the server knows: section and whether a right can be limited to one's own items. */
export const RIGHTS_CATALOGUE: { key: string; section: "administration" | "system" | "items"; personal: boolean }[] = [
  { key: "profiles.edit", section: "administration", personal: false },
  { key: "teams.edit", section: "administration", personal: false },
  { key: "users.edit", section: "administration", personal: true },
  { key: "users.logout", section: "administration", personal: false },
  { key: "tenant.edit", section: "administration", personal: false },
  { key: "audit.read", section: "administration", personal: false },
  { key: "privacy.edit", section: "administration", personal: false },
  { key: "mailboxes.edit", section: "system", personal: false },
  { key: "rules.edit", section: "system", personal: false },
  { key: "sla.edit", section: "system", personal: false },
  { key: "spam.edit", section: "system", personal: false },
  { key: "integrations.edit", section: "system", personal: false },
  { key: "import.edit", section: "system", personal: false },
  { key: "newsletters.edit", section: "system", personal: false },
  { key: "legal_check.use", section: "system", personal: false },
  { key: "groups.edit", section: "items", personal: false },
  { key: "groups.show_all", section: "items", personal: false },
  { key: "filters.edit", section: "items", personal: true },
  { key: "filters.show_all", section: "items", personal: false },
  { key: "text_blocks.edit", section: "items", personal: true },
  { key: "text_blocks.show_all", section: "items", personal: false },
  { key: "templates.edit", section: "items", personal: false },
  { key: "signatures.edit", section: "items", personal: false },
  { key: "archive.use", section: "items", personal: false },
  { key: "reports.show", section: "items", personal: false },
  { key: "signature.unprotect", section: "items", personal: false },
  { key: "tickets.delete", section: "items", personal: false },
  { key: "tickets.purge", section: "items", personal: false },
  { key: "searches.share", section: "items", personal: false },
];

const AGENT_GRANTS: RightGrant[] = [
  { right: "users.edit", scope: "own" },
  { right: "filters.edit", scope: "own" },
  { right: "text_blocks.edit", scope: "own" },
  { right: "signature.unprotect", scope: "all" },
  { right: "tickets.delete", scope: "all" },
];

/** The built-in profile of each role; an administrator's holds every right of the catalogue. */
export const BUILTIN_GRANTS: Record<Role, RightGrant[]> = {
  agent: AGENT_GRANTS,
  team_lead: [
    ...AGENT_GRANTS,
    { right: "reports.show", scope: "all" },
    { right: "newsletters.edit", scope: "all" },
    { right: "searches.share", scope: "all" },
  ],
  admin: RIGHTS_CATALOGUE.filter((r) => r.key !== "legal_check.use").map((r) => ({ right: r.key, scope: "all" as const })),
  auditor: [
    { right: "audit.read", scope: "all" },
    { right: "reports.show", scope: "all" },
  ],
};

const FORMAT_DEFAULTS = { new: "html", reply: "auto", forward: "auto" } as const;
const FORMATS = new Set(["html", "text", "auto"]);
const ROLES: Role[] = ["agent", "team_lead", "admin", "auditor"];
const INVITATION_HOURS = 72;

interface TenantSettings {
  timezone: string;
  remote_images: "ask" | "never";
  max_message_bytes: number;
  shared_file_days: number;
  ai_enabled: boolean;
  legal_check_enabled: boolean;
  /** Every message carries the group's signature, which cannot be removed or edited in it. */
  signature_required?: boolean;
}

interface TrustedSender {
  id: string;
  kind: "domain";
  value: string;
}

/** An invitation as signup.ts keeps it, with what the people page lists. */
interface ListedInvitation {
  token: string;
  company: string;
  role: Role;
  email: string;
  used: boolean;
  revoked: boolean;
  id?: string;
  language?: string;
  expires_at?: string;
}

function grantsOf(state: ServerState, user: User): RightGrant[] | null {
  if (user.role === "admin") return null;
  const profile = state.data.profiles.find((p) => p.id === user.profile_id);
  if (profile && Array.isArray(profile.rights)) return profile.rights;
  return BUILTIN_GRANTS[user.role];
}

/** The person holds the right for all items. */
export function holds(state: ServerState, user: User, right: string): boolean {
  const grants = grantsOf(state, user);
  return grants === null || grants.some((g) => g.right === right && g.scope === "all");
}

function holdsAny(state: ServerState, user: User, right: string): boolean {
  const grants = grantsOf(state, user);
  return grants === null || grants.some((g) => g.right === right);
}

function isZone(text: string): boolean {
  try {
    new Intl.DateTimeFormat("en-US", { timeZone: text });
    return true;
  } catch {
    return false;
  }
}

const DOMAIN = /^(?=.{1,253}$)(?:[a-z0-9](?:[a-z0-9-]{0,61}[a-z0-9])?\.)+[a-z]{2,63}$/;

function extensionsOf(value: unknown): string[] | null {
  if (!Array.isArray(value) || !value.every((e) => typeof e === "string")) return null;
  const list = value as string[];
  if (list.includes("*")) return list.length === 1 ? ["*"] : null;
  return list.every((e) => /^[a-z0-9][a-z0-9._-]{0,19}$/.test(e)) ? list : null;
}

export function registerSettings(app: App, state: ServerState): void {
  const d = () => state.data;
  const settings = () => state.collection<TenantSettings>("tenant_settings");
  const trusted = () => state.collection<TrustedSender>("trusted_senders");
  const invitations = () => state.collection<ListedInvitation>("invitations");
  const usersOf = (p: Profile) => d().users.filter((u) => u.profile_id === p.id).map((u) => u.id);
  const profileRecord = (p: Profile) => ({
    formats: { ...FORMAT_DEFAULTS },
    download_extensions: ["*"],
    upload_extensions: ["*"],
    ...p,
    user_ids: usersOf(p),
  });
  const refuse = (c: Ctx, right: string) => (holds(state, me(c), right) ? null : forbidden(c, `The right ${right} is needed.`));

  // --- company settings ---------------------------------------------------------------------------

  const current = (): TenantSettings => {
    const list = settings();
    if (list.length === 0) {
      list.push({
        timezone: "Europe/Berlin",
        remote_images: "ask",
        max_message_bytes: 25 * 1_048_576,
        shared_file_days: 14,
        ai_enabled: false,
        legal_check_enabled: false,
      });
    }
    return list[0]!;
  };

  app.get("/api/v1/tenant/settings", (c) => refuse(c, "tenant.edit") ?? json(current()));
  app.put("/api/v1/tenant/settings", async (c) => {
    const refused = refuse(c, "tenant.edit");
    if (refused) return refused;
    const body = await jsonBody(c);
    if (!body || typeof body.timezone !== "string" || !isZone(body.timezone)) {
      return badRequest(c, "An IANA time zone is expected in timezone.");
    }
    const next: TenantSettings = { ...current(), timezone: body.timezone };
    if ("remote_images" in body) {
      if (body.remote_images !== "ask" && body.remote_images !== "never") return badRequest(c, "remote_images is ask or never.");
      next.remote_images = body.remote_images;
    }
    if ("max_message_bytes" in body) {
      const v = body.max_message_bytes;
      if (!Number.isInteger(v) || (v as number) < 1_048_576 || (v as number) > 50 * 1_048_576) {
        return badRequest(c, "max_message_bytes is 1 to 50 MiB.");
      }
      next.max_message_bytes = v as number;
    }
    if ("shared_file_days" in body) {
      const v = body.shared_file_days;
      if (!Number.isInteger(v) || (v as number) < 1 || (v as number) > 90) return badRequest(c, "shared_file_days is 1 to 90.");
      next.shared_file_days = v as number;
    }
    for (const flag of ["ai_enabled", "legal_check_enabled", "signature_required"] as const) {
      if (flag in body) {
        if (typeof body[flag] !== "boolean") return badRequest(c, `${flag} is a boolean.`);
        next[flag] = body[flag];
      }
    }
    settings()[0] = next;
    d().aiStatus.enabled = next.ai_enabled;
    d().aiStatus.legal_check = next.legal_check_enabled;
    return json(next);
  });

  // --- trusted sender domains -----------------------------------------------------------------------

  app.get("/api/v1/tenant/trusted-senders", (c) => refuse(c, "tenant.edit") ?? json({ senders: trusted() }));
  app.post("/api/v1/tenant/trusted-senders", async (c) => {
    const refused = refuse(c, "tenant.edit");
    if (refused) return refused;
    const body = await jsonBody(c);
    const value = typeof body?.value === "string" ? body.value.trim().toLowerCase() : "";
    if (body?.kind !== "domain" || !DOMAIN.test(value)) return badRequest(c, "A domain such as supplier.example is expected.");
    const existing = trusted().find((s) => s.value === value);
    if (existing) return json(existing);
    const sender: TrustedSender = { id: crypto.randomUUID(), kind: "domain", value };
    trusted().push(sender);
    return json(sender, 201);
  });
  app.delete("/api/v1/tenant/trusted-senders/:sender", (c) => {
    const refused = refuse(c, "tenant.edit");
    if (refused) return refused;
    const list = trusted();
    const index = list.findIndex((s) => s.id === c.req.param("sender"));
    if (index < 0) return notFound(c);
    list.splice(index, 1);
    return noContent();
  });

  // --- rights profiles ----------------------------------------------------------------------------

  app.get("/api/v1/profiles", (c) => {
    if (!holdsAny(state, me(c), "profiles.edit") && !holdsAny(state, me(c), "users.edit")) return forbidden(c);
    return json({
      items: d().profiles.map(profileRecord),
      catalogue: RIGHTS_CATALOGUE,
      builtin: ROLES.map((role) => ({ role, rights: BUILTIN_GRANTS[role] })),
    });
  });

  /** The profile fields of a create or replace, or the refusal. */
  const readProfile = async (c: Ctx, self: Profile | null) => {
    const body = await jsonBody(c);
    const name = typeof body?.name === "string" ? body.name.trim() : "";
    if (name === "" || Array.from(name).length > 100) return badRequest(c, "A name of 1 to 100 characters is expected.");
    if (d().profiles.some((p) => p !== self && p.name.toLowerCase() === name.toLowerCase())) {
      return problem(c, 409, "name_taken", "Conflict", "A profile with this name exists.");
    }
    const rights = body?.rights;
    const known = new Map(RIGHTS_CATALOGUE.map((r) => [r.key, r]));
    if (
      !Array.isArray(rights) ||
      !rights.every(
        (g: unknown) =>
          typeof g === "object" &&
          g !== null &&
          known.has((g as RightGrant).right) &&
          ((g as RightGrant).scope === "all" || ((g as RightGrant).scope === "own" && known.get((g as RightGrant).right)!.personal)),
      )
    ) {
      return badRequest(c, "rights is a list of catalogue grants.");
    }
    const grants = rights as RightGrant[];
    if (grants.some((g) => !holds(state, me(c), g.right) && !(g.scope === "own" && holdsAny(state, me(c), g.right)))) {
      return problem(c, 403, "right_not_held", "Forbidden", "A right the editor does not hold was granted.");
    }
    const f = (body?.formats ?? {}) as Record<string, unknown>;
    if (!["new", "reply", "forward"].every((k) => FORMATS.has(f[k] as string))) return badRequest(c, "formats are html, text or auto.");
    const download = extensionsOf(body?.download_extensions);
    const upload = extensionsOf(body?.upload_extensions);
    if (!download || !upload) return badRequest(c, "Extensions are lower-case, without the dot, or the single entry *.");
    return {
      name,
      rights: grants.map((g) => ({ right: g.right, scope: g.scope })),
      formats: { new: f.new, reply: f.reply, forward: f.forward } as Profile["formats"],
      download_extensions: download,
      upload_extensions: upload,
    };
  };

  /** Whether the change would take the editor's own right to edit profiles (they work with this profile). */
  const locksOut = (c: Ctx, profile: Profile, rights: RightGrant[] | null): boolean =>
    me(c).profile_id === profile.id && !(rights ?? []).some((g) => g.right === "profiles.edit" && g.scope === "all");

  app.post("/api/v1/profiles", async (c) => {
    const refused = refuse(c, "profiles.edit");
    if (refused) return refused;
    if (d().profiles.length >= 100) return problem(c, 409, "too_many_profiles", "Conflict", "There are 100 profiles.");
    const fields = await readProfile(c, null);
    if (fields instanceof Response) return fields;
    const profile: Profile = { id: crypto.randomUUID(), version: 1, ...fields };
    d().profiles.push(profile);
    state.recordChange({ object_type: "profile", object_id: profile.id, op: "create" });
    return json(profileRecord(profile), 201);
  });

  const profileOf = (c: Ctx) => d().profiles.find((p) => p.id === c.req.param("profile"));

  app.put("/api/v1/profiles/:profile", async (c) => {
    const refused = refuse(c, "profiles.edit");
    if (refused) return refused;
    const profile = profileOf(c);
    if (!profile) return notFound(c);
    const stale = checkIfMatch(c, profile.version);
    if (stale) return stale;
    const fields = await readProfile(c, profile);
    if (fields instanceof Response) return fields;
    if (locksOut(c, profile, fields.rights)) {
      return problem(c, 409, "would_lock_out", "Conflict", "The change would take your right to edit profiles.");
    }
    Object.assign(profile, fields);
    profile.version++;
    state.recordChange({ object_type: "profile", object_id: profile.id, op: "update" });
    return json(profileRecord(profile));
  });

  app.put("/api/v1/profiles/:profile/users", async (c) => {
    const refused = refuse(c, "profiles.edit");
    if (refused) return refused;
    const profile = profileOf(c);
    if (!profile) return notFound(c);
    const body = await jsonBody(c);
    const ids = body?.user_ids;
    if (!Array.isArray(ids) || !ids.every((id) => typeof id === "string")) return badRequest(c, "user_ids is a list of ids.");
    const chosen = ids.map((id) => state.userById(id as string));
    if (chosen.some((u) => !u)) return badRequest(c, "An unknown person was chosen.");
    if (chosen.some((u) => u!.role === "admin" || u!.role === "auditor")) {
      return problem(c, 422, "profile_not_for_role", "Unprocessable Content", "Administrators and auditors take no profile.");
    }
    for (const u of d().users) {
      if (u.profile_id === profile.id && !ids.includes(u.id)) u.profile_id = null;
      if (ids.includes(u.id)) u.profile_id = profile.id;
    }
    return json(profileRecord(profile));
  });

  app.delete("/api/v1/profiles/:profile", (c) => {
    const refused = refuse(c, "profiles.edit");
    if (refused) return refused;
    const profile = profileOf(c);
    if (!profile) return notFound(c);
    const stale = checkIfMatch(c, profile.version);
    if (stale) return stale;
    if (usersOf(profile).length > 0) return problem(c, 409, "profile_in_use", "Conflict", "The profile is assigned to users.");
    d().profiles.splice(d().profiles.indexOf(profile), 1);
    state.recordChange({ object_type: "profile", object_id: profile.id, op: "delete" });
    return noContent();
  });

  // --- staff ----------------------------------------------------------------------------------------

  const mayManage = (c: Ctx, target: User) => {
    const actor = me(c);
    if (!holds(state, actor, "users.edit")) return false;
    return actor.role === "admin" || target.role === "agent" || target.role === "team_lead";
  };
  const activeAdmins = () => d().users.filter((u) => u.role === "admin" && !u.disabled);
  const userOf = (c: Ctx) => state.userById(c.req.param("user"));
  const staffRecord = (u: User) => ({
    id: u.id,
    name: u.name,
    email: u.email,
    role: u.role,
    status: u.disabled ? "disabled" : "active",
    profile_id: u.profile_id,
  });

  app.put("/api/v1/users/:user/role", async (c) => {
    const target = userOf(c);
    if (!target) return notFound(c);
    if (!mayManage(c, target)) return forbidden(c);
    const body = await jsonBody(c);
    const role = body?.role as Role;
    if (!ROLES.includes(role)) return badRequest(c, "role is agent, team_lead, admin or auditor.");
    if (me(c).role !== "admin" && role !== "agent" && role !== "team_lead") return forbidden(c);
    if (target.id === me(c).id && target.role === "admin" && role !== "admin") {
      return problem(c, 409, "own_account", "Conflict", "You cannot drop your own administrator role.");
    }
    if (target.role === "admin" && role !== "admin" && !target.disabled && activeAdmins().length <= 1) {
      return problem(c, 409, "last_admin", "Conflict", "This is the last active administrator.");
    }
    target.role = role;
    if (role === "admin" || role === "auditor") target.profile_id = null;
    return json(staffRecord(target));
  });

  app.post("/api/v1/users/:user/enable", (c) => {
    const target = userOf(c);
    if (!target) return notFound(c);
    if (!mayManage(c, target)) return forbidden(c);
    target.disabled = false;
    return json(staffRecord(target));
  });

  app.post("/api/v1/users/:user/disable", async (c) => {
    const target = userOf(c);
    if (!target) return notFound(c);
    if (!mayManage(c, target)) return forbidden(c);
    if (target.id === me(c).id) return problem(c, 409, "own_account", "Conflict", "You cannot disable yourself.");
    if (target.role === "admin" && !target.disabled && activeAdmins().length <= 1) {
      return problem(c, 409, "last_admin", "Conflict", "This is the last active administrator.");
    }
    const body = await jsonBody(c);
    const heirId = body?.reassign_to ?? null;
    const heir = heirId === null ? null : state.userById(String(heirId));
    if (heirId !== null && (!heir || heir.disabled || heir.id === target.id)) {
      return problem(c, 422, "assignee_unavailable", "Unprocessable Content", "The chosen colleague cannot take the tickets.");
    }
    let reassigned = 0;
    for (const t of d().tickets) {
      if (t.assignee_id === target.id && t.status !== "resolved" && t.status !== "closed") {
        t.assignee_id = heir?.id ?? null;
        state.touchTicket(t, me(c).id);
        reassigned++;
      }
    }
    target.disabled = true;
    for (const session of [...state.sessions.values()]) if (session.userId === target.id) state.endSession(session.id);
    for (const family of state.families.values()) if (family.userId === target.id && !family.revoked) state.revokeFamily(family);
    return json({ ...staffRecord(target), reassigned });
  });

  app.put("/api/v1/users/:user/profile", async (c) => {
    const refused = refuse(c, "profiles.edit");
    if (refused) return refused;
    const target = userOf(c);
    if (!target) return notFound(c);
    const body = await jsonBody(c);
    const id = body?.profile_id ?? null;
    if (id !== null && !d().profiles.some((p) => p.id === id)) return badRequest(c, "An unknown profile was chosen.");
    if (id !== null && (target.role === "admin" || target.role === "auditor")) {
      return problem(c, 422, "profile_not_for_role", "Unprocessable Content", "Administrators and auditors take no profile.");
    }
    target.profile_id = id as string | null;
    return json(staffRecord(target));
  });

  // --- invitations ----------------------------------------------------------------------------------

  const open = () => invitations().filter((i) => !i.used && !i.revoked);
  const listed = (i: ListedInvitation) => {
    i.id ??= `inv-${i.token.slice(0, 16)}`;
    i.expires_at ??= new Date(state.clock() + INVITATION_HOURS * 3_600_000).toISOString();
    return {
      id: i.id,
      email: i.email,
      role: i.role,
      status: Date.parse(i.expires_at) <= state.clock() ? "expired" : "pending",
      expires_at: i.expires_at,
    };
  };

  app.get("/api/v1/invitations", (c) => refuse(c, "users.edit") ?? json({ invitations: open().map(listed) }));

  app.post("/api/v1/invitations", async (c) => {
    const refused = refuse(c, "users.edit");
    if (refused) return refused;
    const body = await jsonBody(c);
    const email = typeof body?.email === "string" ? body.email.trim().toLowerCase() : "";
    const role = body?.role as Role;
    const language = body?.language;
    if (!/^[^\s@]+@[^\s@]+$/.test(email) || !ROLES.includes(role) || !["de", "en", "ru"].includes(language as string)) {
      return badRequest(c, "An address, a role and a language of de, en or ru are expected.");
    }
    if (me(c).role !== "admin" && role !== "agent" && role !== "team_lead") {
      return forbidden(c, "Only administrators can invite with this role.");
    }
    if (state.userByEmail(email)) return problem(c, 409, "user_exists", "Conflict", "This address has an account.");
    // Inviting again replaces the earlier link.
    for (const earlier of open()) if (earlier.email === email) earlier.revoked = true;
    const invitation: ListedInvitation = {
      token: randomBytes(32).toString("hex"),
      company: d().company.name,
      role,
      email,
      used: false,
      revoked: false,
      id: crypto.randomUUID(),
      language: language as string,
      expires_at: new Date(state.clock() + INVITATION_HOURS * 3_600_000).toISOString(),
    };
    invitations().push(invitation);
    state.collection("mail").push({
      to: email,
      kind: "invitation",
      language,
      link: `${new URL(c.req.url).origin}/invite#${invitation.token}`,
      token: invitation.token,
      at: state.now(),
    });
    return json({ ...listed(invitation) }, 201);
  });

  app.delete("/api/v1/invitations/:invitation", (c) => {
    const refused = refuse(c, "users.edit");
    if (refused) return refused;
    const invitation = open().find((i) => listed(i).id === c.req.param("invitation"));
    if (!invitation) return notFound(c);
    invitation.revoked = true;
    return noContent();
  });
}
