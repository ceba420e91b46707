// The workspace's shared notes and files. Three items are made on first use (a note, a clean file and a
// file still being scanned), so the seed itself stays as it is. Uploaded files are "clean" at once
// unless their name contains "pending" or "infected".
import type { App, Ctx } from "../context.js";
import type { User } from "../data.js";
import { badRequest, checkIfMatch, forbidden, json, jsonBody, noContent, notFound, problem, written } from "../http.js";
import type { ServerState } from "../state.js";
import { page } from "./main.js";

export interface WorkspaceRecord {
  id: string;
  kind: "note" | "file";
  title: string;
  body: string | null;
  assignee_id: string | null;
  tags: string[];
  ticket_id: string | null;
  created_by: string;
  updated_at: string;
  version: number;
  file: { filename: string; size: number; content_type: string; scan: "pending" | "clean" | "infected" | "unscannable" } | null;
  bytes?: string;
}

export const WORKSPACE_ITEMS = "workspaceItems";
const MAX_UPLOAD = 26_214_400;

export function workspaceItemsOf(state: ServerState): WorkspaceRecord[] {
  const list = state.collection<WorkspaceRecord>(WORKSPACE_ITEMS);
  if (list.length > 0 || state.data.extra.has(`${WORKSPACE_ITEMS}.made`)) return list;
  state.data.extra.set(`${WORKSPACE_ITEMS}.made`, []);
  const admin = state.data.users.find((u) => u.role === "admin")!;
  const at = new Date(state.clock() - 3_600_000).toISOString();
  const base = { assignee_id: null, ticket_id: null, created_by: admin.id, updated_at: at, version: 1 };
  list.push(
    { ...base, id: "5c0b1f9e-1d2a-4c3b-8e4f-000000000001", kind: "note", title: "Returns policy", body: "Returns are accepted within 30 days.", tags: ["policy"], file: null },
    {
      ...base,
      id: "5c0b1f9e-1d2a-4c3b-8e4f-000000000002",
      kind: "file",
      title: "Price list",
      body: "",
      tags: ["sales"],
      file: { filename: "price-list.txt", size: 11, content_type: "text/plain", scan: "clean" },
      bytes: Buffer.from("price: 42\n\n").toString("base64"),
    },
    {
      ...base,
      id: "5c0b1f9e-1d2a-4c3b-8e4f-000000000003",
      kind: "file",
      title: "Contract scan",
      body: "",
      tags: [],
      file: { filename: "contract.pdf", size: 2048, content_type: "application/pdf", scan: "pending" },
    },
  );
  return list;
}

const shown = ({ bytes: _bytes, ...item }: WorkspaceRecord) => item;

function tagsOf(value: unknown): string[] | null {
  if (!Array.isArray(value) || value.length > 20) return null;
  if (!value.every((t) => typeof t === "string" && t.trim() !== "" && t.length <= 50)) return null;
  return value as string[];
}

export function registerWorkspace(app: App, state: ServerState): void {
  const me = (c: Ctx): User => c.get("principal")!.user;
  const items = () => workspaceItemsOf(state);
  const touch = (item: WorkspaceRecord, op: string) => {
    item.updated_at = new Date(state.clock()).toISOString();
    state.recordChange({ object_type: "workspace_item", object_id: item.id, op });
  };

  app.get("/api/v1/workspace-items", (c) => {
    const q = new URL(c.req.url).searchParams;
    const kind = q.get("kind");
    const assignee = q.get("assignee");
    const tag = q.get("tag");
    const ticket = q.get("ticket");
    const found = items()
      .filter((x) => (!kind || x.kind === kind) && (!assignee || x.assignee_id === assignee) && (!tag || x.tags.includes(tag)))
      .filter((x) => !ticket || x.ticket_id === ticket)
      .sort((a, b) => b.updated_at.localeCompare(a.updated_at) || a.id.localeCompare(b.id));
    const p = page(c, found);
    if (p instanceof Response) return p;
    return json({ items: p.items.map(shown), next_cursor: p.next_cursor });
  });

  app.get("/api/v1/workspace-items/:item", (c) => {
    const item = items().find((x) => x.id === c.req.param("item"));
    return item ? written(item.version, shown(item)) : notFound(c);
  });

  app.post("/api/v1/workspace-items", async (c) => {
    if (me(c).role === "auditor") return forbidden(c);
    const body = await jsonBody(c);
    const title = typeof body?.title === "string" ? body.title.trim() : "";
    const text = typeof body?.body === "string" ? body.body.trim() : "";
    if (body?.kind !== "note" || title === "" || title.length > 200 || text === "" || text.length > 20_000) {
      return badRequest(c, "A note needs a title (up to 200 characters) and a text (up to 20 000).");
    }
    const item: WorkspaceRecord = {
      id: crypto.randomUUID(),
      kind: "note",
      title,
      body: text,
      assignee_id: null,
      tags: [],
      ticket_id: typeof body.ticket_id === "string" ? body.ticket_id : null,
      created_by: me(c).id,
      updated_at: "",
      version: 1,
      file: null,
    };
    items().push(item);
    touch(item, "create");
    return written(item.version, shown(item), 201);
  });

  app.post("/api/v1/workspace-items/files", async (c) => {
    if (me(c).role === "auditor") return forbidden(c);
    const q = new URL(c.req.url).searchParams;
    const filename = (q.get("filename") ?? "").trim();
    if (filename === "") return badRequest(c, "filename is required.");
    const bytes = Buffer.from(await c.req.arrayBuffer());
    if (bytes.length > MAX_UPLOAD) return problem(c, 413, "file_too_large", "Content Too Large");
    const scan = filename.includes("infected") ? "infected" : filename.includes("pending") ? "pending" : "clean";
    const item: WorkspaceRecord = {
      id: crypto.randomUUID(),
      kind: "file",
      title: filename,
      body: "",
      assignee_id: null,
      tags: [],
      ticket_id: q.get("ticket_id"),
      created_by: me(c).id,
      updated_at: "",
      version: 1,
      file: { filename, size: bytes.length, content_type: c.req.header("content-type") ?? "application/octet-stream", scan },
      bytes: bytes.toString("base64"),
    };
    items().push(item);
    touch(item, "create");
    return written(item.version, shown(item), 201);
  });

  app.patch("/api/v1/workspace-items/:item", async (c) => {
    const item = items().find((x) => x.id === c.req.param("item"));
    if (!item) return notFound(c);
    if (me(c).role === "auditor") return forbidden(c);
    const stale = checkIfMatch(c, item.version);
    if (stale) return stale;
    const body = await jsonBody(c);
    if (!body) return badRequest(c, "A JSON object is expected.");
    const next = { ...item };
    if ("title" in body) {
      if (typeof body.title !== "string" || body.title.trim() === "" || body.title.length > 200) return badRequest(c, "Bad title.");
      next.title = body.title;
    }
    if ("body" in body) {
      if (typeof body.body !== "string" || body.body.length > 20_000 || (item.kind === "note" && body.body.trim() === "")) {
        return badRequest(c, "Bad text.");
      }
      next.body = body.body;
    }
    if ("assignee_id" in body) {
      const id = body.assignee_id;
      if (id !== null && !state.data.users.some((u) => u.id === id)) return badRequest(c, "Unknown assignee.");
      next.assignee_id = id as string | null;
    }
    if ("tags" in body) {
      const tags = tagsOf(body.tags);
      if (!tags) return badRequest(c, "Up to 20 tags of up to 50 characters.");
      next.tags = tags;
    }
    Object.assign(item, next);
    item.version++;
    touch(item, "update");
    return written(item.version, shown(item));
  });

  app.delete("/api/v1/workspace-items/:item", (c) => {
    const list = items();
    const item = list.find((x) => x.id === c.req.param("item"));
    if (!item) return notFound(c);
    const user = me(c);
    if (user.role === "auditor" || (item.created_by !== user.id && user.role !== "admin")) return forbidden(c);
    const stale = checkIfMatch(c, item.version);
    if (stale) return stale;
    list.splice(list.indexOf(item), 1);
    state.recordChange({ object_type: "workspace_item", object_id: item.id, op: "delete" });
    return noContent();
  });

  app.get("/api/v1/workspace-items/:item/file", (c) => {
    const item = items().find((x) => x.id === c.req.param("item"));
    if (!item || !item.file) return notFound(c);
    if (item.file.scan === "pending") return problem(c, 409, "file_pending", "Conflict");
    if (item.file.scan !== "clean") return problem(c, 409, "file_blocked", "Conflict");
    if (!item.bytes) return problem(c, 503, "file_unavailable", "Service Unavailable");
    return new Response(Buffer.from(item.bytes, "base64"), {
      headers: {
        "content-type": item.file.content_type,
        "content-disposition": `attachment; filename="${item.file.filename.replace(/["\\\r\n]/g, "_")}"`,
      },
    });
  });
}
