// Internal notes of a ticket: every page of notes, the form with the mention picker, and the cards.

import { useInfiniteQuery, useMutation, useQueryClient } from "@tanstack/react-query";
import type { TFunction } from "i18next";
import { useEffect, useId, useMemo, useRef, useState, type KeyboardEvent } from "react";
import { useTranslation } from "react-i18next";
import { ApiError, deleteTicketsByTicketNotesByNote, getTickets, getTicketsByTicket, getTicketsByTicketNotes, getTicketsByTicketReaders, postTicketsByTicketNotes, putTicketsByTicketNotesByNote, useIdempotencyKey } from "@/public";
import { Button, cn, formatDateTime } from "@/ui";
import { insertMention, mentionCandidates, mentionsIn, mentionTrigger, type MentionTrigger, type MentionUser } from "./rules";

export interface Note {
  id: string;
  author_id: string;
  body: string;
  mentions?: string[];
  version: number;
  created_at: string;
  updated_at?: string;
}

interface NotesPage {
  notes?: Note[];
  next_cursor?: string | null;
}

export const NOTE_LIMIT = 20_000;

export function notesKey(ticket: string) {
  return [...getTicketsByTicketNotes.queryKey(ticket, { limit: 100 }), "pages"];
}

/** Every note of the ticket: the next page is asked as soon as a page names one. */
export function useNotes(ticket: string) {
  const query = useInfiniteQuery({
    queryKey: notesKey(ticket),
    queryFn: ({ pageParam, signal }) =>
      getTicketsByTicketNotes.fetch<NotesPage>(ticket, { limit: 100, ...(pageParam ? { cursor: pageParam } : {}) }, { signal }),
    initialPageParam: "",
    getNextPageParam: (page) => page.next_cursor || undefined,
  });
  const { hasNextPage, isFetchingNextPage, fetchNextPage, isError } = query;
  useEffect(() => {
    if (hasNextPage && !isFetchingNextPage && !isError) void fetchNextPage();
  }, [hasNextPage, isFetchingNextPage, isError, fetchNextPage]);
  const notes = useMemo(() => query.data?.pages.flatMap((page) => page.notes ?? []) ?? [], [query.data]);
  return { notes, isError: query.isError, isPending: query.isPending };
}

export function noteError(error: unknown, t: TFunction): string {
  if (error instanceof ApiError) {
    if (error.code === "version_conflict" || error.status === 412) return t("notes.conflict");
    if (error.code === "invalid_request") return t("notes.mentionRefused");
  }
  return t("notes.error");
}

type NoteChange =
  | { kind: "create"; body: string; mentions: string[] }
  | { kind: "update"; note: string; version: number; body: string; mentions: string[] }
  | { kind: "delete"; note: string; version: number };

/**
 * The three note changes with their idempotency key: the same while the ticket and the change
 * are the same, renewed after each success so that an identical second note is a new one.
 */
export function useNoteChange(ticket: string) {
  const client = useQueryClient();
  const keyFor = useIdempotencyKey();
  const round = useRef(0);
  return useMutation({
    meta: { toastHandled: true },
    mutationFn: (change: NoteChange) => {
      const key = keyFor({ ticket, change, round: round.current });
      const headers: Record<string, string> = { "Idempotency-Key": key };
      if (change.kind === "create") return postTicketsByTicketNotes.fetch(ticket, { body: change.body, mentions: change.mentions }, { headers });
      headers["If-Match"] = `"${change.version}"`;
      if (change.kind === "update") return putTicketsByTicketNotesByNote.fetch(ticket, change.note, { body: change.body, mentions: change.mentions }, { headers });
      return deleteTicketsByTicketNotesByNote.fetch(ticket, change.note, { headers });
    },
    onSuccess: () => {
      round.current += 1;
    },
    onSettled: () => {
      void client.invalidateQueries({ queryKey: getTicketsByTicketNotes.queryKey(ticket) });
      void client.invalidateQueries({ queryKey: getTicketsByTicket.queryKey(ticket) });
      void client.invalidateQueries({ queryKey: getTickets.queryKey() });
    },
  });
}

interface Reader extends MentionUser {
  role?: string;
}

function useMentionReaders(ticket: string, users: readonly Reader[]): Reader[] {
  const readers = getTicketsByTicketReaders.useQuery<{ users?: string[] }>(ticket, { staleTime: 60_000 });
  return useMemo(() => {
    const ids = new Set(readers.data?.users ?? []);
    return users.filter((user) => ids.has(user.id));
  }, [readers.data, users]);
}

export interface NoteFormProps {
  ticket: string;
  users: readonly Reader[];
  /** The note being edited; a new note when absent. */
  editing?: Note;
  onDone?: () => void;
}

export function NoteForm({ ticket, users, editing, onDone }: NoteFormProps) {
  const { t } = useTranslation();
  const id = useId();
  const field = useRef<HTMLTextAreaElement>(null);
  const byId = useMemo(() => new Map(users.map((user) => [user.id, user])), [users]);
  const [text, setText] = useState(editing?.body ?? "");
  const [picked, setPicked] = useState<Map<string, string>>(
    () => new Map((editing?.mentions ?? []).flatMap((user) => (byId.get(user) ? [[user, byId.get(user)!.name] as [string, string]] : []))),
  );
  const [trigger, setTrigger] = useState<MentionTrigger | undefined>(undefined);
  const [active, setActive] = useState(0);
  const readers = useMentionReaders(ticket, users);
  const change = useNoteChange(ticket);
  const candidates = trigger ? mentionCandidates(readers, trigger.query) : [];
  const open = candidates.length > 0;
  const highlighted = open ? Math.min(active, candidates.length - 1) : -1;

  useEffect(() => {
    if (!editing) return;
    const node = field.current;
    if (!node) return;
    node.focus();
    node.setSelectionRange(node.value.length, node.value.length);
  }, [editing]);

  const evaluate = (value: string, caret: number) => {
    setTrigger(mentionTrigger(value, caret));
    setActive(0);
  };

  const pick = (user: Reader) => {
    const node = field.current;
    if (!node || !trigger) return;
    const next = insertMention(text, node.selectionStart ?? text.length, trigger, user.name);
    setText(next.text);
    setPicked((map) => new Map(map).set(user.id, user.name));
    setTrigger(undefined);
    requestAnimationFrame(() => {
      node.focus();
      node.setSelectionRange(next.caret, next.caret);
    });
  };

  const onKeyDown = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    if (!open) return;
    if (event.key === "ArrowDown" || event.key === "ArrowUp") {
      event.preventDefault();
      const step = event.key === "ArrowDown" ? 1 : -1;
      setActive((highlighted + step + candidates.length) % candidates.length);
    } else if (event.key === "Enter" || event.key === "Tab") {
      event.preventDefault();
      pick(candidates[highlighted]!);
    } else if (event.key === "Escape") {
      event.preventDefault();
      event.stopPropagation();
      setTrigger(undefined);
    }
  };

  const body = text.trim();
  const submit = () => {
    if (body === "" || change.isPending) return;
    const mentions = mentionsIn(body, picked);
    const request: NoteChange = editing
      ? { kind: "update", note: editing.id, version: editing.version, body, mentions }
      : { kind: "create", body, mentions };
    change.mutate(request, {
      onSuccess: () => {
        if (!editing) {
          setText("");
          setPicked(new Map());
        }
        onDone?.();
      },
    });
  };

  const listId = `${id}-mentions`;
  return (
    <form
      className="flex flex-col gap-2"
      onSubmit={(event) => {
        event.preventDefault();
        submit();
      }}
    >
      <label htmlFor={`${id}-text`} className="text-sm font-medium">
        {editing ? t("notes.editLabel") : t("notes.label")}
      </label>
      <div className="relative">
        <textarea
          ref={field}
          id={`${id}-text`}
          rows={3}
          required
          value={text}
          placeholder={t("notes.placeholder")}
          aria-describedby={`${id}-hint`}
          role="combobox"
          aria-autocomplete="list"
          aria-expanded={open}
          aria-controls={listId}
          aria-activedescendant={open ? `${listId}-${highlighted}` : undefined}
          className="w-full rounded-md border bg-background p-2 text-sm outline-none focus-visible:ring-2 focus-visible:ring-ring/50"
          onChange={(event) => {
            const value = event.target.value.slice(0, NOTE_LIMIT);
            setText(value);
            evaluate(value, event.target.selectionStart ?? value.length);
          }}
          onKeyDown={onKeyDown}
          onBlur={() => setTrigger(undefined)}
        />
        <ul id={listId} role="listbox" aria-label={t("notes.mentionList")} hidden={!open} className="absolute z-10 mt-1 w-full rounded-md border bg-background p-1 text-sm shadow">
          {candidates.map((user, index) => (
            <li
              key={user.id}
              id={`${listId}-${index}`}
              role="option"
              aria-selected={index === highlighted}
              className={cn("cursor-pointer rounded px-2 py-1", index === highlighted && "bg-accent")}
              onMouseDown={(event) => {
                event.preventDefault();
                pick(user);
              }}
            >
              {user.name} <span className="text-muted-foreground">{user.email}</span>
            </li>
          ))}
        </ul>
      </div>
      <p id={`${id}-hint`} className="text-xs text-muted-foreground">
        {t("notes.privateHint")}
      </p>
      {change.isError && (
        <p role="alert" className="text-sm text-destructive">
          {noteError(change.error, t)}
        </p>
      )}
      <div className="flex gap-2">
        <Button type="submit" size="sm" disabled={body === "" || change.isPending}>
          {editing ? t("notes.save") : t("notes.add")}
        </Button>
        {editing && (
          <Button type="button" size="sm" variant="outline" onClick={onDone}>
            {t("notes.cancel")}
          </Button>
        )}
      </div>
    </form>
  );
}

export interface NoteCardProps {
  ticket: string;
  note: Note;
  me: string;
  writable: boolean;
  users: readonly Reader[];
}

export function NoteCard({ ticket, note, me, writable, users }: NoteCardProps) {
  const { t, i18n } = useTranslation();
  const [editing, setEditing] = useState(false);
  const [confirming, setConfirming] = useState(false);
  const change = useNoteChange(ticket);
  const names = useMemo(() => new Map(users.map((user) => [user.id, user.name])), [users]);
  const own = note.author_id === me;
  const author = own ? t("notes.me") : (names.get(note.author_id) ?? t("notes.colleague"));
  const mentioned = (note.mentions ?? []).map((user) => names.get(user) ?? t("notes.colleague"));
  return (
    <article aria-label={t("notes.cardLabel", { author })} data-note={note.id} className="rounded-md border border-dashed bg-amber-50 p-3 text-sm dark:bg-amber-950/30">
      <header className="flex flex-wrap items-baseline gap-2 text-xs text-muted-foreground">
        <span className="font-medium text-foreground">{t("notes.kind")}</span>
        <span>{author}</span>
        <time dateTime={note.created_at}>{formatDateTime(note.created_at, i18n.language)}</time>
        {note.version > 1 && note.updated_at && <span>{t("notes.edited", { date: formatDateTime(note.updated_at, i18n.language) })}</span>}
      </header>
      {editing ? (
        <div className="mt-2">
          <NoteForm ticket={ticket} users={users} editing={note} onDone={() => setEditing(false)} />
        </div>
      ) : (
        <>
          <p className="mt-1 whitespace-pre-wrap">{note.body}</p>
          {mentioned.length > 0 && <p className="mt-1 text-xs text-muted-foreground">{t("notes.mentioned", { names: mentioned.join(", ") })}</p>}
        </>
      )}
      {own && writable && !editing && (
        <div className="mt-2 flex flex-wrap items-center gap-2">
          {confirming ? (
            <>
              <span>{t("notes.deleteConfirm")}</span>
              <Button size="sm" variant="destructive" disabled={change.isPending} onClick={() => change.mutate({ kind: "delete", note: note.id, version: note.version })}>
                {t("notes.delete")}
              </Button>
              <Button size="sm" variant="outline" onClick={() => setConfirming(false)}>
                {t("notes.cancel")}
              </Button>
            </>
          ) : (
            <>
              <Button size="sm" variant="ghost" onClick={() => setEditing(true)}>
                {t("notes.edit")}
              </Button>
              <Button size="sm" variant="ghost" onClick={() => setConfirming(true)}>
                {t("notes.delete")}
              </Button>
            </>
          )}
        </div>
      )}
      {change.isError && (
        <p role="alert" className="mt-1 text-destructive">
          {noteError(change.error, t)}
        </p>
      )}
    </article>
  );
}
