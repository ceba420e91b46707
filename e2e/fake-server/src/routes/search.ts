// Saved searches and the access entries of ticket groups: the endpoints of the inbox's search box and
// navigation pane.
import { type App, type Ctx, me } from "../context.js";
import type { User } from "../data.js";
import { badRequest, checkIfMatch, forbidden, json, jsonBody, noContent, notFound, problem, written } from "../http.js";
import type { ServerState } from "../state.js";
import { page } from "./main.js";

export interface SavedSearchRecord {
  id: string;
  version: number;
  name: string;
  owner_id: string;
  is_shared: boolean;
  query: Record<string, unknown>;
}

export interface AccessEntry {
  object_type: "ticket_group";
  object_id: string;
  subject_type: "user" | "team" | "role";
  subject_id?: string;
  subject_role?: string;
  permissions: string[];
}

export const SAVED_SEARCHES = "savedSearches";
export const ACCESS_ENTRIES = "acl";

const PERMISSIONS = ["read", "reply", "assign", "admin"];
const ROLES = new Set(["admin", "agent", "team_lead", "auditor"]);

/** Rights by role for a person whose profile carries no list; null is every right. */
const ROLE_RIGHTS: Record<string, { right: string; scope: "own" | "all" }[] | null> = {
  admin: null,
  agent: [{ right: "filters.edit", scope: "own" }],
  team_lead: [
    { right: "filters.edit", scope: "own" },
    { right: "searches.share", scope: "all" },
  ],
  auditor: [],
};

function holds(state: ServerState, user: User, right: string, scope: "own" | "all"): boolean {
  const profile = user.profile_id ? state.data.profiles.find((p) => p.id === user.profile_id) : undefined;
  const grants = profile && Array.isArray(profile.rights) ? profile.rights : ROLE_RIGHTS[user.role] ?? [];
  if (grants === null) return true;
  return grants.some((g) => g.right === right && (scope === "own" || g.scope === "all"));
}

function subjectKey(e: Pick<AccessEntry, "subject_type" | "subject_id" | "subject_role">): string {
  return `${e.subject_type}:${e.subject_type === "role" ? e.subject_role : e.subject_id}`;
}

export function registerSearch(app: App, state: ServerState): void {
  const searches = () => state.collection<SavedSearchRecord>(SAVED_SEARCHES);
  const entries = () => state.collection<AccessEntry>(ACCESS_ENTRIES);
  const visible = (user: User) => searches().filter((s) => s.owner_id === user.id || s.is_shared);

  // --- saved searches ---------------------------------------------------------------------------

  app.get("/api/v1/saved-searches", (c) => {
    const all = [...visible(me(c))].sort((a, b) => a.name.localeCompare(b.name));
    const p = page(c, all, 100);
    if (p instanceof Response) return p;
    return json(p);
  });

  app.get("/api/v1/saved-searches/:search", (c) => {
    const found = visible(me(c)).find((s) => s.id === c.req.param("search"));
    return found ? written(found.version, found) : notFound(c);
  });

  app.post("/api/v1/saved-searches", async (c) => {
    const user = me(c);
    if (!holds(state, user, "filters.edit", "own")) return forbidden(c);
    const body = await jsonBody(c);
    const name = typeof body?.name === "string" ? body.name.trim() : "";
    if (name === "" || [...name].length > 120) return badRequest(c, "A name of 1 to 120 characters is expected.");
    const query = body?.query;
    if (query === null || typeof query !== "object" || Array.isArray(query)) return badRequest(c, "A query object is expected.");
    const shared = body?.is_shared === true;
    if (shared && !holds(state, user, "searches.share", "all")) return forbidden(c, "Sharing searches is not granted.");
    const taken = searches().some((s) => s.owner_id === user.id && s.name.toLowerCase() === name.toLowerCase());
    if (taken) return problem(c, 409, "name_taken", "Conflict", "A search with this name exists.");
    const record: SavedSearchRecord = {
      id: crypto.randomUUID(),
      version: 1,
      name,
      owner_id: user.id,
      is_shared: shared,
      query: query as Record<string, unknown>,
    };
    searches().push(record);
    state.recordChange({ object_type: "saved_search", object_id: record.id, op: "create" });
    return written(record.version, record, 201);
  });

  app.delete("/api/v1/saved-searches/:search", (c) => {
    const user = me(c);
    const list = searches();
    const index = list.findIndex((s) => s.id === c.req.param("search") && (s.owner_id === user.id || s.is_shared));
    if (index < 0) return notFound(c);
    const record = list[index]!;
    if (record.owner_id !== user.id || !holds(state, user, "filters.edit", "own")) return forbidden(c);
    const stale = checkIfMatch(c, record.version);
    if (stale) return stale;
    list.splice(index, 1);
    state.recordChange({ object_type: "saved_search", object_id: record.id, op: "delete" });
    return noContent();
  });

  // --- access entries of ticket groups ----------------------------------------------------------

  const objectOf = (c: Ctx, source: Record<string, unknown>): string | Response => {
    if (source.object_type !== "ticket_group") return badRequest(c, "Only ticket groups carry access entries here.");
    const id = source.object_id;
    if (typeof id !== "string" || !state.data.groups.some((g) => g.id === id)) return notFound(c, "No such group.");
    return id;
  };

  const subjectOf = (c: Ctx, source: Record<string, unknown>): Omit<AccessEntry, "object_type" | "object_id" | "permissions"> | Response => {
    const type = source.subject_type;
    if (type === "role") {
      if (typeof source.subject_role !== "string" || !ROLES.has(source.subject_role)) return badRequest(c, "Unknown role.");
      return { subject_type: "role", subject_role: source.subject_role };
    }
    if (type === "user" || type === "team") {
      const id = source.subject_id;
      const known = type === "user" ? state.data.users.some((u) => u.id === id) : state.data.teams.some((t) => t.id === id);
      if (typeof id !== "string" || !known) return badRequest(c, `Unknown ${type}.`);
      return { subject_type: type, subject_id: id };
    }
    return badRequest(c, "subject_type must be user, team or role.");
  };

  app.get("/api/v1/acl", (c) => {
    if (me(c).role !== "admin") return forbidden(c);
    const q = Object.fromEntries(new URL(c.req.url).searchParams);
    const object = objectOf(c, q);
    if (object instanceof Response) return object;
    return json({ entries: entries().filter((e) => e.object_id === object) });
  });

  app.put("/api/v1/acl", async (c) => {
    if (me(c).role !== "admin") return forbidden(c);
    const body = (await jsonBody(c)) ?? {};
    const object = objectOf(c, body);
    if (object instanceof Response) return object;
    const subject = subjectOf(c, body);
    if (subject instanceof Response) return subject;
    const permissions = body.permissions;
    if (!Array.isArray(permissions) || permissions.length === 0 || !permissions.every((p) => PERMISSIONS.includes(p as string))) {
      return badRequest(c, "permissions must list read, reply, assign or admin.");
    }
    const entry: AccessEntry = {
      object_type: "ticket_group",
      object_id: object,
      ...subject,
      permissions: PERMISSIONS.filter((p) => permissions.includes(p)),
    };
    const list = entries();
    const index = list.findIndex((e) => e.object_id === object && subjectKey(e) === subjectKey(entry));
    if (index >= 0) list[index] = entry;
    else list.push(entry);
    state.recordChange({ object_type: "acl", object_id: object, op: "update" });
    return json(entry);
  });

  app.delete("/api/v1/acl", (c) => {
    if (me(c).role !== "admin") return forbidden(c);
    const q = Object.fromEntries(new URL(c.req.url).searchParams);
    const object = objectOf(c, q);
    if (object instanceof Response) return object;
    const subject = subjectOf(c, q);
    if (subject instanceof Response) return subject;
    const list = entries();
    const index = list.findIndex((e) => e.object_id === object && subjectKey(e) === subjectKey(subject));
    if (index < 0) return notFound(c, "No such entry.");
    list.splice(index, 1);
    state.recordChange({ object_type: "acl", object_id: object, op: "delete" });
    return noContent();
  });
}
