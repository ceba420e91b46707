// The workspace: the company's shared notes and files, a list with filters on the left and the open
// item on the right.

import { keepPreviousData, useMutation, useQueryClient } from "@tanstack/react-query";
import { Link, useBlocker } from "@tanstack/react-router";
import { FileText, StickyNote } from "lucide-react";
import { useEffect, useMemo, useRef, useState, type FormEvent, type KeyboardEvent } from "react";
import { useTranslation } from "react-i18next";
import { useUsersDirectory } from "@/app-shell/users";
import {
  ApiError,
  deleteWorkspaceItemsByItem,
  getWorkspaceItems,
  getWorkspaceItemsByItem,
  getWorkspaceItemsByItemFile,
  patchWorkspaceItemsByItem,
  postWorkspaceItems,
  postWorkspaceItemsFiles,
  useRenewingKey,
} from "@/public";
import { saveBlob } from "@/start";
import { Alert, Button, cn, EmptyState, Field, formatFileSize, formatShortDate, Input, Select, Spinner } from "@/ui";
import {
  fitsUpload,
  formDirty,
  formOf,
  itemErrorKey,
  itemListParams,
  itemPatch,
  maxBody,
  maxTitle,
  maySave,
  type ItemForm,
  type ScanState,
  type WorkspaceItem,
  type WorkspaceSearch,
} from "./model";

export interface WorkspacePageProps {
  search: WorkspaceSearch;
  onChange: (next: WorkspaceSearch) => void;
  me: string;
  role: string;
}

interface ItemPage {
  items: WorkspaceItem[];
  next_cursor?: string | null;
}

function errorText(t: (key: string) => string, error: unknown): string {
  return error instanceof ApiError ? t(itemErrorKey(error.code, error.status)) : t("items.error.failed");
}

function clip(text: string, max: number): string {
  const points = Array.from(text);
  return points.length > max ? points.slice(0, max).join("") : text;
}

/** Refetches the item lists and, when given, the item's own query. */
function useRefetchItems() {
  const client = useQueryClient();
  return (id?: string) => {
    void client.invalidateQueries({ queryKey: [getWorkspaceItems.path()] });
    if (id !== undefined) void client.invalidateQueries({ queryKey: getWorkspaceItemsByItem.queryKey(id) });
  };
}

export function WorkspacePage({ search, onChange, me, role }: WorkspacePageProps) {
  const { t } = useTranslation();
  const [creating, setCreating] = useState(false);
  // The open form reports whether it holds unsaved edits; a new note asks before dropping them.
  const dirty = useRef(false);
  const auditor = role === "auditor";
  const open = (id: string) => onChange({ ...search, item: id });
  const startNote = () => {
    if (dirty.current && !window.confirm(t("items.discardChanges"))) return;
    dirty.current = false;
    setCreating(true);
  };
  return (
    <div className="flex min-h-0 flex-1 flex-col lg:flex-row">
      <section aria-label={t("items.listTitle")} className="flex min-h-0 flex-col border-e lg:w-[28rem] lg:shrink-0">
        <Filters search={search} onChange={onChange} />
        {!auditor && (
          <div className="flex flex-wrap gap-2 border-b p-4">
            <Button type="button" size="sm" onClick={startNote}>
              {t("items.newNote")}
            </Button>
            <UploadButton
              onUploaded={(item) => {
                setCreating(false);
                open(item.id);
              }}
            />
          </div>
        )}
        <ItemList search={search} me={me} onOpen={open} />
      </section>
      <section aria-label={t("items.detailTitle")} className="min-h-0 min-w-0 flex-1 overflow-y-auto p-4">
        {creating ? (
          <NoteForm
            onCancel={() => setCreating(false)}
            onCreated={(item) => {
              setCreating(false);
              open(item.id);
            }}
          />
        ) : search.item === undefined ? (
          <EmptyState className="mt-16" icon={StickyNote} title={t("items.chooseTitle")} text={t("items.chooseText")} />
        ) : (
          <ItemDetail
            key={search.item}
            itemId={search.item}
            me={me}
            role={role}
            dirtyRef={dirty}
            onDeleted={() => onChange({ ...search, item: undefined })}
          />
        )}
      </section>
    </div>
  );
}

function Filters({ search, onChange }: { search: WorkspaceSearch; onChange: (next: WorkspaceSearch) => void }) {
  const { t } = useTranslation();
  const [tag, setTag] = useState(search.tag ?? "");
  const kinds = [
    { value: undefined, label: t("items.kinds.all") },
    { value: "note" as const, label: t("items.kinds.note") },
    { value: "file" as const, label: t("items.kinds.file") },
  ];
  const applyTag = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key !== "Enter") return;
    event.preventDefault();
    const trimmed = tag.trim();
    onChange({ ...search, tag: trimmed === "" ? undefined : trimmed });
  };
  return (
    <div className="grid gap-3 border-b p-4">
      <div role="group" aria-label={t("items.kindFilter")} className="flex gap-1">
        {kinds.map((kind) => (
          <Button
            key={kind.label}
            type="button"
            size="sm"
            variant={search.kind === kind.value ? "default" : "outline"}
            aria-pressed={search.kind === kind.value}
            onClick={() => onChange({ ...search, kind: kind.value })}
          >
            {kind.label}
          </Button>
        ))}
      </div>
      <label className="flex items-center gap-2 text-sm">
        <input type="checkbox" checked={search.mine === true} onChange={(event) => onChange({ ...search, mine: event.target.checked ? true : undefined })} />
        {t("items.mine")}
      </label>
      <Field label={t("items.tagFilter")}>
        <Input value={tag} onChange={(event) => setTag(event.target.value)} onKeyDown={applyTag} />
      </Field>
    </div>
  );
}

const scanTones: Readonly<Record<ScanState, string>> = {
  pending: "bg-muted text-foreground",
  clean: "bg-success/10 text-green-800 dark:text-green-300",
  infected: "bg-destructive/10 text-destructive-text",
  unscannable: "bg-destructive/10 text-destructive-text",
};

export function ScanBadge({ scan }: { scan: ScanState }) {
  const { t } = useTranslation();
  return <span className={cn("rounded-full px-2 py-0.5 text-xs font-medium", scanTones[scan])}>{t(`items.scan.${scan}`)}</span>;
}

export function ItemKindIcon({ kind }: { kind: "note" | "file" }) {
  const Icon = kind === "file" ? FileText : StickyNote;
  return <Icon aria-hidden className="size-4 shrink-0 text-muted-foreground" />;
}

function ItemList({ search, me, onOpen }: { search: WorkspaceSearch; me: string; onOpen: (id: string) => void }) {
  const { t, i18n } = useTranslation();
  const { byId } = useUsersDirectory();
  const params = itemListParams(search, me);
  const filterKey = JSON.stringify(params);
  // Pages are followed by a stack of cursors: "Older" pushes the next cursor, "Newer" pops one.
  const [stack, setStack] = useState<{ key: string; cursors: string[] }>({ key: filterKey, cursors: [] });
  const cursors = stack.key === filterKey ? stack.cursors : [];
  const cursor = cursors.at(-1);
  const list = getWorkspaceItems.useQuery<ItemPage>(cursor ? { ...params, cursor } : params, { placeholderData: keepPreviousData });
  return (
    <div className="min-h-0 flex-1 overflow-y-auto">
      {list.isPending ? (
        <p className="p-4 text-sm text-muted-foreground" role="status">
          {t("items.loading")}
        </p>
      ) : list.isError ? (
        <p className="p-4 text-sm text-destructive-text" role="alert">
          {t("items.error.failed")}
        </p>
      ) : list.data.items.length === 0 ? (
        <p className="p-4 text-sm text-muted-foreground">{t("items.empty")}</p>
      ) : (
        <ul className="divide-y">
          {list.data.items.map((item) => (
            <li key={item.id}>
              <button
                type="button"
                aria-current={item.id === search.item ? "true" : undefined}
                className={cn(
                  "grid w-full gap-1 px-4 py-2 text-start text-sm hover:bg-muted focus-visible:outline-2 focus-visible:-outline-offset-2 focus-visible:outline-ring",
                  item.id === search.item && "bg-accent",
                )}
                onClick={() => onOpen(item.id)}
              >
                <span className="flex items-center gap-2">
                  <ItemKindIcon kind={item.kind} />
                  <span className="min-w-0 flex-1 truncate font-medium">{item.title}</span>
                  <span className="shrink-0 text-xs text-muted-foreground">{formatShortDate(item.updated_at, i18n.language)}</span>
                </span>
                <span className="flex flex-wrap items-center gap-2 text-xs text-muted-foreground">
                  <span>{t(`items.kind.${item.kind}`)}</span>
                  {item.file && <ScanBadge scan={item.file.scan} />}
                  {item.assignee_id && <span>{t("items.assignedTo", { name: byId.get(item.assignee_id)?.name ?? "" })}</span>}
                  {item.ticket_id && <span>{t("items.aboutTicket")}</span>}
                  {item.tags.map((tag) => (
                    <span key={tag} className="rounded bg-muted px-1.5">
                      {tag}
                    </span>
                  ))}
                </span>
              </button>
            </li>
          ))}
        </ul>
      )}
      <div className="flex gap-2 p-4">
        <Button type="button" variant="outline" size="sm" disabled={cursors.length === 0} onClick={() => setStack({ key: filterKey, cursors: cursors.slice(0, -1) })}>
          {t("items.newer")}
        </Button>
        <Button
          type="button"
          variant="outline"
          size="sm"
          disabled={!list.data?.next_cursor}
          onClick={() => list.data?.next_cursor && setStack({ key: filterKey, cursors: [...cursors, list.data.next_cursor] })}
        >
          {t("items.older")}
        </Button>
      </div>
    </div>
  );
}

/** The note form of the workspace and of a ticket's section. */
export function NoteForm({ ticketId, onCancel, onCreated }: { ticketId?: string; onCancel: () => void; onCreated: (item: WorkspaceItem) => void }) {
  const { t } = useTranslation();
  const [title, setTitle] = useState("");
  const [body, setBody] = useState("");
  const key = useRenewingKey();
  const refetch = useRefetchItems();
  const create = useMutation({
    mutationFn: (payload: { kind: "note"; title: string; body: string; ticket_id?: string }) =>
      postWorkspaceItems.fetch<WorkspaceItem>(payload, { headers: { "Idempotency-Key": key.keyFor({ create: payload }) } }),
    meta: { toastHandled: true },
    onSuccess: (item) => {
      key.renew();
      refetch();
      onCreated(item);
    },
  });
  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (title.trim() === "" || body.trim() === "") return;
    create.mutate({ kind: "note", title: title.trim(), body: body.trim(), ...(ticketId ? { ticket_id: ticketId } : {}) });
  };
  return (
    <form className="grid max-w-2xl gap-4" onSubmit={submit}>
      <h2 className="text-lg font-semibold">{t("items.newNote")}</h2>
      <Field label={t("items.title")}>
        <Input required value={title} onChange={(event) => setTitle(clip(event.target.value, maxTitle))} />
      </Field>
      <Field label={t("items.body")}>
        <textarea
          required
          rows={8}
          value={body}
          onChange={(event) => setBody(clip(event.target.value, maxBody))}
          className="rounded-md border bg-background px-3 py-2 text-sm focus-visible:outline-2 focus-visible:outline-ring"
        />
      </Field>
      {create.isError && <Alert tone="error">{errorText(t, create.error)}</Alert>}
      <div className="flex gap-2">
        <Button type="submit" disabled={title.trim() === "" || body.trim() === "" || create.isPending}>
          {t("items.create")}
        </Button>
        <Button type="button" variant="outline" onClick={onCancel}>
          {t("items.cancel")}
        </Button>
      </div>
    </form>
  );
}

/** The upload button of the workspace and of a ticket's section; a file above 25 MB is refused here. */
export function UploadButton({ ticketId, onUploaded }: { ticketId?: string; onUploaded: (item: WorkspaceItem) => void }) {
  const { t } = useTranslation();
  const input = useRef<HTMLInputElement>(null);
  const key = useRenewingKey();
  const refetch = useRefetchItems();
  const [tooLarge, setTooLarge] = useState(false);
  const upload = useMutation({
    mutationFn: (file: File) => {
      const query = { filename: file.name, ...(ticketId ? { ticket_id: ticketId } : {}) };
      const idempotency = key.keyFor({ upload: query, size: file.size, lastModified: file.lastModified });
      const typed = file.type ? file : new Blob([file], { type: "application/octet-stream" });
      return postWorkspaceItemsFiles.fetch<WorkspaceItem>(typed, query, { headers: { "Idempotency-Key": idempotency } });
    },
    meta: { toastHandled: true },
    onSuccess: (item) => {
      key.renew();
      refetch();
      onUploaded(item);
    },
  });
  const pick = (file: File | undefined) => {
    if (!file) return;
    setTooLarge(!fitsUpload(file.size));
    if (fitsUpload(file.size)) upload.mutate(file);
  };
  return (
    <div className="grid gap-2">
      <input
        ref={input}
        type="file"
        hidden
        data-upload-input
        onChange={(event) => {
          pick(event.target.files?.[0]);
          event.target.value = "";
        }}
      />
      <Button type="button" size="sm" variant="outline" disabled={upload.isPending} onClick={() => input.current?.click()}>
        {upload.isPending ? t("items.uploading") : t("items.upload")}
      </Button>
      {tooLarge && <Alert tone="error">{t("items.error.tooLarge")}</Alert>}
      {upload.isError && <Alert tone="error">{errorText(t, upload.error)}</Alert>}
    </div>
  );
}

function ItemDetail({
  itemId,
  me,
  role,
  dirtyRef,
  onDeleted,
}: {
  itemId: string;
  me: string;
  role: string;
  dirtyRef: { current: boolean };
  onDeleted: () => void;
}) {
  const { t, i18n } = useTranslation();
  const item = getWorkspaceItemsByItem.useQuery<WorkspaceItem>(itemId, { meta: { toastHandled: true } });
  const refetch = useRefetchItems();
  const [downloadError, setDownloadError] = useState<unknown>(null);
  if (item.isPending) return <Spinner />;
  if (item.isError) return <Alert tone="error">{errorText(t, item.error)}</Alert>;
  const current = item.data;
  const auditor = role === "auditor";
  const mayDelete = current.created_by === me || role === "admin";
  const download = async () => {
    setDownloadError(null);
    try {
      const blob = await getWorkspaceItemsByItemFile.fetch<Blob>(current.id);
      saveBlob(blob, current.file?.filename || current.title);
    } catch (error) {
      setDownloadError(error);
    }
  };
  return (
    <article className="grid max-w-3xl gap-5">
      <header className="flex flex-wrap items-center justify-between gap-2">
        <h2 className="text-lg font-semibold break-all">{current.title}</h2>
        {current.ticket_id && (
          <Link to="/" search={{ view: "all", ticket: current.ticket_id }} className="text-sm text-primary underline-offset-4 hover:underline">
            {t("items.openTicket")}
          </Link>
        )}
      </header>
      {current.file && (
        <section aria-label={t("items.file")} className="grid gap-2 rounded-lg border p-4 text-sm">
          <h3 className="font-medium">{t("items.file")}</h3>
          <div className="flex flex-wrap items-center gap-2">
            <span className="break-all">{current.file.filename}</span>
            <span className="text-muted-foreground">{formatFileSize(current.file.size, i18n.language)}</span>
            <span className="text-muted-foreground">{current.file.content_type}</span>
            <ScanBadge scan={current.file.scan} />
          </div>
          <p className="text-muted-foreground">{t(`items.scanHint.${current.file.scan}`)}</p>
          {current.file.scan === "clean" && (
            <div>
              <Button type="button" size="sm" variant="outline" onClick={() => void download()}>
                {t("items.download")}
              </Button>
            </div>
          )}
          {downloadError !== null && <Alert tone="error">{errorText(t, downloadError)}</Alert>}
        </section>
      )}
      {auditor ? (
        <p className="text-sm whitespace-pre-wrap">{current.body}</p>
      ) : (
        <ItemEditor key={current.id} item={current} dirtyRef={dirtyRef} onSaved={() => refetch(current.id)} />
      )}
      {mayDelete && !auditor && <DeleteItem item={current} onDeleted={() => { refetch(); onDeleted(); }} />}
    </article>
  );
}

function ItemEditor({ item, dirtyRef, onSaved }: { item: WorkspaceItem; dirtyRef: { current: boolean }; onSaved: () => void }) {
  const { t } = useTranslation();
  const client = useQueryClient();
  const { list: users } = useUsersDirectory();
  // The form's base is the version it was filled from; a newer version on the server does not replace it
  // while the form holds edits.
  const [base, setBase] = useState(item);
  const [form, setForm] = useState<ItemForm>(() => formOf(item));
  const key = useRenewingKey();
  const dirty = formDirty(base, form);
  const changedMeanwhile = item.version !== base.version;
  useEffect(() => {
    dirtyRef.current = dirty;
    return () => {
      dirtyRef.current = false;
    };
  }, [dirty, dirtyRef]);
  // Without edits the form follows the server's version silently.
  if (changedMeanwhile && !dirty) {
    setBase(item);
    setForm(formOf(item));
  }
  useBlocker({
    shouldBlockFn: ({ current, next }) => {
      if (!formDirty(base, form)) return false;
      const sameItem = next.pathname === current.pathname && (next.search as WorkspaceSearch).item === item.id;
      if (sameItem) return false;
      return !window.confirm(t("items.discardChanges"));
    },
    enableBeforeUnload: () => formDirty(base, form),
  });
  const save = useMutation({
    mutationFn: (patch: ReturnType<typeof itemPatch>) =>
      patchWorkspaceItemsByItem.fetch<WorkspaceItem>(item.id, patch, {
        headers: { "If-Match": `"${base.version}"`, "Idempotency-Key": key.keyFor({ update: item.id, version: base.version, patch }) },
      }),
    meta: { toastHandled: true },
    onSuccess: (saved) => {
      key.renew();
      client.setQueryData(getWorkspaceItemsByItem.queryKey(item.id), saved);
      setBase(saved);
      setForm(formOf(saved));
      onSaved();
    },
  });
  const userOptions = useMemo(
    () => [{ value: "-", label: t("items.nobody") }, ...users.map((user) => ({ value: user.id, label: user.name }))],
    [users, t],
  );
  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (maySave(base, form)) save.mutate(itemPatch(base, form));
  };
  const reload = () => {
    if (!window.confirm(t("items.discardChanges"))) return;
    setBase(item);
    setForm(formOf(item));
  };
  const set = (patch: Partial<ItemForm>) => setForm((previous) => ({ ...previous, ...patch }));
  return (
    <form className="grid gap-4" onSubmit={submit}>
      {changedMeanwhile && dirty && (
        <Alert tone="info">
          <div className="grid gap-2">
            <span>{t("items.changedMeanwhile")}</span>
            <div>
              <Button type="button" size="sm" variant="outline" onClick={reload}>
                {t("items.reload")}
              </Button>
            </div>
          </div>
        </Alert>
      )}
      <Field label={t("items.title")}>
        <Input required value={form.title} onChange={(event) => set({ title: clip(event.target.value, maxTitle) })} />
      </Field>
      <Field label={item.kind === "note" ? t("items.body") : t("items.description")}>
        <textarea
          rows={8}
          required={item.kind === "note"}
          value={form.body}
          onChange={(event) => set({ body: clip(event.target.value, maxBody) })}
          className="rounded-md border bg-background px-3 py-2 text-sm focus-visible:outline-2 focus-visible:outline-ring"
        />
      </Field>
      <Field label={t("items.assignee")}>
        <Select options={userOptions} value={form.assignee === "" ? "-" : form.assignee} onValueChange={(value) => set({ assignee: value === "-" ? "" : value })} />
      </Field>
      <Field label={t("items.tags")} description={t("items.tagsHint")}>
        <Input value={form.tags} onChange={(event) => set({ tags: event.target.value })} />
      </Field>
      {save.isError && <Alert tone="error">{errorText(t, save.error)}</Alert>}
      <div>
        <Button type="submit" disabled={!maySave(base, form) || save.isPending}>
          {t("items.save")}
        </Button>
      </div>
    </form>
  );
}

function DeleteItem({ item, onDeleted }: { item: WorkspaceItem; onDeleted: () => void }) {
  const { t } = useTranslation();
  const [asking, setAsking] = useState(false);
  const key = useRenewingKey();
  const remove = useMutation({
    mutationFn: () =>
      deleteWorkspaceItemsByItem.fetch(item.id, {
        headers: { "If-Match": `"${item.version}"`, "Idempotency-Key": key.keyFor({ delete: item.id, version: item.version }) },
      }),
    meta: { toastHandled: true },
    onSuccess: () => {
      key.renew();
      onDeleted();
    },
  });
  if (!asking) {
    return (
      <div>
        <Button type="button" variant="destructive" size="sm" onClick={() => setAsking(true)}>
          {t("items.delete")}
        </Button>
      </div>
    );
  }
  return (
    <div role="alert" className="grid gap-2 rounded-lg border border-destructive/30 p-3 text-sm">
      <span>{t("items.deleteConfirm", { title: item.title })}</span>
      {remove.isError && <span className="text-destructive-text">{errorText(t, remove.error)}</span>}
      <div className="flex gap-2">
        <Button type="button" variant="destructive" size="sm" disabled={remove.isPending} onClick={() => remove.mutate()}>
          {t("items.delete")}
        </Button>
        <Button type="button" variant="outline" size="sm" onClick={() => setAsking(false)}>
          {t("items.cancel")}
        </Button>
      </div>
    </div>
  );
}
