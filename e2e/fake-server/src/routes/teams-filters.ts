// Teams, ticket groups, saved filters and the Arbiscan instructions, as the company settings pages change them.
import { type App, type Ctx, me } from "../context.js";
import type { SavedView, Team, TicketGroup } from "../data.js";
import { badRequest, checkIfMatch, forbidden, json, jsonBody, noContent, notFound, problem, written } from "../http.js";
import type { ServerState } from "../state.js";

export interface LegalCheckPrompt {
  id: string;
  version: number;
  name: string;
  body: string;
  active: boolean;
}

const ROLES = ["agent", "team_lead", "admin", "auditor"] as const;
const POLICIES = new Set(["keep", "if_different", "always"]);

const isAdmin = (c: Ctx) => me(c).role === "admin";
const ids = (value: unknown): string[] | null =>
  Array.isArray(value) && value.every((x) => typeof x === "string") ? [...new Set(value as string[])] : null;

export function prompts(state: ServerState): LegalCheckPrompt[] {
  return state.collection<LegalCheckPrompt>("legalCheckPrompts");
}

export const BUILTIN_PROMPT = "You are a careful legal analyst. Read the correspondence and list the facts, the claims and the risks.";

export function registerTeamsFilters(app: App, state: ServerState): void {
  const d = () => state.data;

  // --- teams ----------------------------------------------------------------------------------

  const teamBody = (c: Ctx, body: Record<string, unknown> | null, except?: Team): { name: string; member_ids: string[] } | Response => {
    const name = typeof body?.name === "string" ? body.name.trim() : "";
    const members = ids(body?.member_ids);
    if (name === "" || [...name].length > 120 || !members) return badRequest(c, "A name of 1 to 120 characters and member_ids are expected.");
    if (members.some((id) => !state.userById(id))) return badRequest(c, "Unknown person.");
    if (d().teams.some((t) => t !== except && t.name.toLowerCase() === name.toLowerCase())) {
      return problem(c, 409, "name_taken", "Conflict", "A team of this name exists.");
    }
    return { name, member_ids: members };
  };
  const syncMembers = (team: Team) => {
    for (const user of d().users) {
      const member = team.member_ids.includes(user.id);
      const listed = user.team_ids.includes(team.id);
      if (member && !listed) user.team_ids.push(team.id);
      if (!member && listed) user.team_ids = user.team_ids.filter((id) => id !== team.id);
    }
  };

  app.post("/api/v1/teams", async (c) => {
    if (!isAdmin(c)) return forbidden(c);
    const body = teamBody(c, await jsonBody(c));
    if (body instanceof Response) return body;
    const team: Team = { id: crypto.randomUUID(), version: 1, ...body };
    d().teams.push(team);
    syncMembers(team);
    return written(team.version, team, 201);
  });

  app.put("/api/v1/teams/:team", async (c) => {
    const team = d().teams.find((t) => t.id === c.req.param("team"));
    if (!team) return notFound(c);
    if (!isAdmin(c)) return forbidden(c);
    const stale = checkIfMatch(c, team.version);
    if (stale) return stale;
    const body = teamBody(c, await jsonBody(c), team);
    if (body instanceof Response) return body;
    Object.assign(team, body);
    team.version++;
    syncMembers(team);
    return written(team.version, team);
  });

  app.delete("/api/v1/teams/:team", (c) => {
    const team = d().teams.find((t) => t.id === c.req.param("team"));
    if (!team) return notFound(c);
    if (!isAdmin(c)) return forbidden(c);
    const stale = checkIfMatch(c, team.version);
    if (stale) return stale;
    if (d().tickets.some((t) => t.team_id === team.id)) {
      return problem(c, 409, "team_in_use", "Conflict", "Tickets or rights hang on this team.");
    }
    d().teams = d().teams.filter((t) => t !== team);
    team.member_ids = [];
    syncMembers(team);
    for (const view of d().views) view.team_ids = view.team_ids.filter((id) => id !== team.id);
    return noContent();
  });

  // --- ticket groups (the change of one group is in main.ts) ----------------------------------

  app.post("/api/v1/ticket-groups", async (c) => {
    if (!isAdmin(c)) return forbidden(c);
    const body = await jsonBody(c);
    const name = typeof body?.name === "string" ? body.name.trim() : "";
    if (name === "" || [...name].length > 100) return badRequest(c, "A group name of 1 to 100 characters is expected.");
    const parentId = body?.parent_id ?? null;
    if (parentId !== null && !d().groups.some((g) => g.id === parentId)) return badRequest(c, "Unknown parent group.");
    const siblings = d().groups.filter((g) => g.parent_id === parentId);
    if (siblings.some((g) => g.name.toLowerCase() === name.toLowerCase())) {
      return problem(c, 409, "name_taken", "Conflict", "A group of this name exists here.");
    }
    const group: TicketGroup = {
      id: crypto.randomUUID(),
      parent_id: parentId as string | null,
      position: siblings.reduce((max, g) => Math.max(max, g.position + 1), 0),
      name,
      color: null,
      version: 1,
    };
    d().groups.push(group);
    state.recordChange({ object_type: "ticket_group", object_id: group.id, op: "create" });
    return json(group, 201);
  });

  app.delete("/api/v1/ticket-groups/:group", (c) => {
    const group = d().groups.find((g) => g.id === c.req.param("group"));
    if (!group) return notFound(c);
    if (!isAdmin(c)) return forbidden(c);
    // Its tickets and subgroups go to the parent group.
    for (const g of d().groups) if (g.parent_id === group.id) g.parent_id = group.parent_id;
    for (const t of d().tickets) if (t.group_id === group.id) t.group_id = group.parent_id;
    d().groups = d().groups.filter((g) => g !== group);
    state.recordChange({ object_type: "ticket_group", object_id: group.id, op: "delete" });
    return noContent();
  });

  // --- saved filters --------------------------------------------------------------------------

  const filterBody = (c: Ctx, body: Record<string, unknown> | null): Omit<SavedView, "id" | "version" | "builtin"> | Response => {
    if (!body) return badRequest(c, "A filter body is expected.");
    const name = typeof body.name === "string" ? body.name.trim() || null : null;
    if (name !== null && [...name].length > 120) return badRequest(c, "A name of at most 120 characters is expected.");
    const conditions = body.conditions;
    if (conditions === null || typeof conditions !== "object" || Array.isArray(conditions)) return badRequest(c, "conditions must be an object.");
    const groupIds = ids(body.group_ids);
    const teamIds = ids(body.team_ids);
    const roles = ids(body.roles);
    if (!groupIds || !teamIds || !roles || roles.some((r) => !(ROLES as readonly string[]).includes(r))) return badRequest(c, "Bad lists.");
    if (typeof body.group_policy !== "string" || !POLICIES.has(body.group_policy)) return badRequest(c, "Bad group_policy.");
    const parent = body.parent_id ?? null;
    if (parent !== null && !d().views.some((v) => v.id === parent)) return badRequest(c, "Unknown parent filter.");
    return {
      name,
      parent_id: parent as string | null,
      position: typeof body.position === "number" ? body.position : 0,
      icon: typeof body.icon === "string" ? body.icon : null,
      conditions: conditions as Record<string, unknown>,
      group_ids: groupIds,
      group_policy: body.group_policy as SavedView["group_policy"],
      roles: roles as SavedView["roles"],
      team_ids: teamIds,
      counted: body.counted === true,
      highlight_unread: body.highlight_unread === true,
    };
  };
  const changed = (view: SavedView, op: "create" | "update" | "delete") =>
    state.recordChange({ object_type: "ticket_filter", object_id: view.id, op });

  app.post("/api/v1/ticket-filters", async (c) => {
    if (!isAdmin(c)) return forbidden(c);
    const body = filterBody(c, await jsonBody(c));
    if (body instanceof Response) return body;
    const view: SavedView = { id: crypto.randomUUID(), version: 1, builtin: null, ...body };
    d().views.push(view);
    changed(view, "create");
    return written(view.version, view, 201);
  });

  app.put("/api/v1/ticket-filters/:filter", async (c) => {
    const view = d().views.find((v) => v.id === c.req.param("filter"));
    if (!view) return notFound(c);
    if (!isAdmin(c)) return forbidden(c);
    const stale = checkIfMatch(c, view.version);
    if (stale) return stale;
    const body = filterBody(c, await jsonBody(c));
    if (body instanceof Response) return body;
    Object.assign(view, body);
    view.version++;
    changed(view, "update");
    return written(view.version, view);
  });

  /** Places the filter at `index` among the children of `parent`, numbering the siblings 0, 1, 2… */
  const place = (view: SavedView, parent: string | null, index: number) => {
    const siblings = d()
      .views.filter((v) => v.parent_id === parent && v !== view)
      .sort((a, b) => a.position - b.position);
    siblings.splice(Math.max(0, Math.min(index, siblings.length)), 0, view);
    view.parent_id = parent;
    siblings.forEach((v, i) => {
      if (v.position !== i || v === view) {
        v.position = i;
        v.version++;
      }
    });
  };

  app.post("/api/v1/ticket-filters/:filter/move", async (c) => {
    const view = d().views.find((v) => v.id === c.req.param("filter"));
    if (!view) return notFound(c);
    if (!isAdmin(c)) return forbidden(c);
    const stale = checkIfMatch(c, view.version);
    if (stale) return stale;
    const body = await jsonBody(c);
    const parent = body?.parent_id ?? null;
    if (typeof body?.index !== "number" || !Number.isInteger(body.index) || body.index < 0) return badRequest(c, "An index is expected.");
    if (parent !== null) {
      // Never below itself or one of its own descendants.
      for (let p = d().views.find((v) => v.id === parent); p; p = d().views.find((v) => v.id === p!.parent_id)) {
        if (p.id === view.id) return badRequest(c, "A filter cannot move below itself.");
      }
      if (!d().views.some((v) => v.id === parent)) return badRequest(c, "Unknown parent filter.");
    }
    place(view, parent as string | null, body.index);
    changed(view, "update");
    return written(view.version, view);
  });

  app.delete("/api/v1/ticket-filters/:filter", (c) => {
    const view = d().views.find((v) => v.id === c.req.param("filter"));
    if (!view) return notFound(c);
    if (!isAdmin(c)) return forbidden(c);
    const stale = checkIfMatch(c, view.version);
    if (stale) return stale;
    // The filters below it move up in its place.
    for (const v of d().views) if (v.parent_id === view.id) v.parent_id = view.parent_id;
    d().views = d().views.filter((v) => v !== view);
    changed(view, "delete");
    return noContent();
  });

  // --- Arbiscan instructions ------------------------------------------------------------------

  const promptBody = (c: Ctx, body: Record<string, unknown> | null, except?: LegalCheckPrompt) => {
    const name = typeof body?.name === "string" ? body.name.trim() : "";
    const text = typeof body?.body === "string" ? body.body : "";
    if (name === "" || [...name].length > 200 || text.trim() === "" || text.length > 100_000 || typeof body?.active !== "boolean") {
      return badRequest(c, "A name, a text and active are expected.");
    }
    if (prompts(state).some((p) => p !== except && p.name.toLowerCase() === name.toLowerCase())) {
      return problem(c, 409, "name_taken", "Conflict", "An instruction of this name exists.");
    }
    return { name, body: text, active: body.active };
  };
  const putInForce = (prompt: LegalCheckPrompt) => {
    if (!prompt.active) return;
    for (const other of prompts(state)) {
      if (other !== prompt && other.active) {
        other.active = false;
        other.version++;
      }
    }
  };

  app.get("/api/v1/legal-check-prompts", (c) => {
    if (!isAdmin(c)) return forbidden(c);
    return json({ items: prompts(state), builtin: BUILTIN_PROMPT });
  });

  app.post("/api/v1/legal-check-prompts", async (c) => {
    if (!isAdmin(c)) return forbidden(c);
    const body = promptBody(c, await jsonBody(c));
    if (body instanceof Response) return body;
    if (prompts(state).length >= 50) return problem(c, 422, "too_many_legal_check_prompts", "Unprocessable Content", "At most 50.");
    const prompt: LegalCheckPrompt = { id: crypto.randomUUID(), version: 1, ...body };
    prompts(state).push(prompt);
    putInForce(prompt);
    return written(prompt.version, prompt, 201);
  });

  app.put("/api/v1/legal-check-prompts/:prompt", async (c) => {
    const prompt = prompts(state).find((p) => p.id === c.req.param("prompt"));
    if (!prompt) return notFound(c);
    if (!isAdmin(c)) return forbidden(c);
    const stale = checkIfMatch(c, prompt.version);
    if (stale) return stale;
    const body = promptBody(c, await jsonBody(c), prompt);
    if (body instanceof Response) return body;
    Object.assign(prompt, body);
    prompt.version++;
    putInForce(prompt);
    return written(prompt.version, prompt);
  });

  app.delete("/api/v1/legal-check-prompts/:prompt", (c) => {
    const prompt = prompts(state).find((p) => p.id === c.req.param("prompt"));
    if (!prompt) return notFound(c);
    if (!isAdmin(c)) return forbidden(c);
    const stale = checkIfMatch(c, prompt.version);
    if (stale) return stale;
    const list = prompts(state);
    list.splice(list.indexOf(prompt), 1);
    return noContent();
  });
}
