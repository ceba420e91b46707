// The saved searches of the navigation pane: one page at a time, a save form and deletion by the owner.

import { useQueryClient } from "@tanstack/react-query";
import { Bookmark, Trash2 } from "lucide-react";
import { useId, useState, type FormEvent } from "react";
import { useTranslation } from "react-i18next";
import { useRights } from "@/app-shell/rights";
import { ApiError, deleteSavedSearchesBySearch, getSavedSearches, getSavedSearchesBySearch, postSavedSearches, useIdempotencyKey } from "@/public";
import { Button, cn, Input } from "@/ui";
import type { InboxState } from "../state";
import { isSavedSearchInEffect, openedSavedSearch, savedQueryOf, type SavedSearch } from "./saved-query";

interface SavedPage {
  items?: SavedSearch[];
  next_cursor?: string | null;
}

/** The saved search named by the state's saved while the state still is its own; else nothing. */
export function useSavedSearchInEffect(state: InboxState): SavedSearch | undefined {
  const query = getSavedSearchesBySearch.useQuery<SavedSearch>(state.saved, { staleTime: 60_000 });
  const search = state.saved ? query.data : undefined;
  if (!search || search.id !== state.saved) return undefined;
  return isSavedSearchInEffect(state, search.query ?? {}) ? search : undefined;
}

export interface SavedSearchesProps {
  state: InboxState;
  /** The id of the saved search in effect. */
  current: string | undefined;
  me: string;
  role: string;
  onChange: (state: InboxState) => void;
}

const nameLimit = 120;

function SaveForm({ state, mayShare, onDone }: { state: InboxState; mayShare: boolean; onDone: () => void }) {
  const { t } = useTranslation();
  const client = useQueryClient();
  const [name, setName] = useState("");
  const [shared, setShared] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const keyFor = useIdempotencyKey();
  const nameId = useId();
  const save = postSavedSearches.useMutation({ meta: { toastHandled: true } });
  const trimmed = name.trim();
  const tooLong = Array.from(trimmed).length > nameLimit;

  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (trimmed === "" || tooLong || save.isPending) return;
    const body = { name: trimmed, query: savedQueryOf(state), is_shared: mayShare && shared };
    setError(null);
    save.mutate(
      { data: body, init: { headers: { "Idempotency-Key": keyFor(body) } } },
      {
        onSuccess: () => {
          void client.invalidateQueries({ queryKey: getSavedSearches.queryKey() });
          onDone();
        },
        onError: (failure) => {
          setError(failure instanceof ApiError && failure.code === "name_taken" ? t("search.saved.nameTaken") : t("search.saved.error"));
        },
      },
    );
  };

  return (
    <form onSubmit={submit} className="grid gap-2 rounded-md border p-2">
      <label htmlFor={nameId} className="text-xs font-medium">
        {t("search.saved.name")}
      </label>
      <Input id={nameId} value={name} required aria-invalid={tooLong || undefined} onChange={(event) => setName(event.target.value)} autoFocus />
      {mayShare && (
        <label className="flex items-center gap-2 text-sm">
          <input type="checkbox" checked={shared} onChange={(event) => setShared(event.target.checked)} />
          {t("search.saved.shared")}
        </label>
      )}
      {error && (
        <p role="alert" className="text-xs text-destructive">
          {error}
        </p>
      )}
      <div className="flex gap-2">
        <Button type="submit" size="sm" disabled={trimmed === "" || tooLong || save.isPending}>
          {t("search.saved.save")}
        </Button>
        <Button type="button" size="sm" variant="outline" onClick={onDone}>
          {t("search.saved.cancel")}
        </Button>
      </div>
    </form>
  );
}

export function SavedSearches({ state, current, me, role, onChange }: SavedSearchesProps) {
  const { t } = useTranslation();
  const client = useQueryClient();
  const rights = useRights(role);
  const mayEdit = rights.holdsOwn("filters.edit");
  const mayShare = rights.holds("searches.share");
  const [cursor, setCursor] = useState<string | undefined>(undefined);
  const [saving, setSaving] = useState(false);
  const [deleteFailed, setDeleteFailed] = useState(false);
  const titleId = useId();
  const list = getSavedSearches.useQuery<SavedPage>(cursor ? { limit: 50, cursor } : { limit: 50 }, { meta: { toastHandled: true } });
  const remove = deleteSavedSearchesBySearch.useMutation({ meta: { toastHandled: true } });
  const deleteKeyFor = useIdempotencyKey();
  const items = Array.isArray(list.data?.items) ? list.data.items : [];

  const deleteSearch = (search: SavedSearch) => {
    setDeleteFailed(false);
    remove.mutate(
      {
        id: search.id,
        init: { headers: { "If-Match": `"${search.version}"`, "Idempotency-Key": deleteKeyFor({ id: search.id, version: search.version }) } },
      },
      {
        onSuccess: () => setCursor(undefined),
        onError: () => setDeleteFailed(true),
        onSettled: () => void client.invalidateQueries({ queryKey: getSavedSearches.queryKey() }),
      },
    );
  };

  return (
    <section aria-labelledby={titleId} className="grid gap-1 p-2">
      <div className="flex items-center justify-between gap-2 px-1">
        <h2 id={titleId} className="text-xs font-medium tracking-wide text-muted-foreground uppercase">
          {t("search.saved.title")}
        </h2>
        {mayEdit && !saving && (
          <Button size="sm" variant="ghost" onClick={() => setSaving(true)}>
            {t("search.saved.save")}
          </Button>
        )}
      </div>
      {saving && <SaveForm state={state} mayShare={mayShare} onDone={() => setSaving(false)} />}
      {(list.isError || deleteFailed) && (
        <p role="alert" className="px-1 text-xs text-destructive">
          {t("search.saved.error")}
        </p>
      )}
      {list.isSuccess && items.length === 0 && cursor === undefined && (
        <p className="px-1 text-sm text-muted-foreground">{mayEdit ? t("search.saved.empty") : t("search.saved.emptyReadOnly")}</p>
      )}
      <ul className="grid gap-0.5">
        {items.map((search) => (
          <li key={search.id} className="group/saved flex items-center">
            <button
              type="button"
              aria-current={search.id === current ? "page" : undefined}
              onClick={() => onChange(openedSavedSearch(search))}
              className={cn(
                "flex min-w-0 flex-1 items-center gap-2 rounded-md px-1 py-1.5 text-start text-sm outline-none hover:bg-muted",
                "focus-visible:ring-2 focus-visible:ring-ring/50 aria-[current=page]:bg-accent aria-[current=page]:font-medium",
              )}
            >
              <Bookmark aria-hidden className="size-4 shrink-0 text-muted-foreground" />
              <span className="truncate" title={search.name}>
                {search.name}
              </span>
            </button>
            {search.owner_id === me && mayEdit && (
              <button
                type="button"
                aria-label={t("search.saved.delete", { name: search.name })}
                title={t("search.saved.delete", { name: search.name })}
                disabled={remove.isPending}
                onClick={() => deleteSearch(search)}
                className="rounded-md p-1 text-muted-foreground outline-none hover:bg-muted hover:text-destructive focus-visible:ring-2 focus-visible:ring-ring/50 disabled:opacity-50"
              >
                <Trash2 aria-hidden className="size-4" />
              </button>
            )}
          </li>
        ))}
      </ul>
      <div className="flex flex-wrap gap-2">
        {cursor !== undefined && (
          <Button size="sm" variant="ghost" onClick={() => setCursor(undefined)}>
            {t("search.saved.first")}
          </Button>
        )}
        {list.data?.next_cursor && (
          <Button size="sm" variant="ghost" onClick={() => setCursor(list.data?.next_cursor ?? undefined)}>
            {t("search.saved.more")}
          </Button>
        )}
      </div>
    </section>
  );
}
