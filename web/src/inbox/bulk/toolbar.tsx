// The bulk toolbar over the list header while tickets are checked: its menus,
// the confirmation dialog, the keyboard shortcuts and the progress line.

import { useQueryClient } from "@tanstack/react-query";
import { useEffect, useMemo, useRef, useState, type KeyboardEvent as ReactKeyboardEvent } from "react";
import { useTranslation } from "react-i18next";
import { MenuContent, MenuItem, MenuRoot, MenuSeparator, MenuTrigger } from "@/app-shell/menu";
import { useRights } from "@/app-shell/rights";
import { useUsersDirectory } from "@/app-shell/users";
import { getSettingsTrash, getTicketTags } from "@/public";
import { Button, buttonClasses, cn, deleteShortcutLabel, isApplePlatform, isResolveShortcut, isTrashShortcut, isUnreadShortcut, useModal } from "@/ui";
import { useGroups } from "../data/groups";
import { ticketStatuses } from "../state";
import { confirmVerbKey, type BulkAction, type BulkRequest } from "./outcome";
import { runBulk, type BulkContext } from "./run";
import { isIgnoredKey, pickedTickets, type TicketSelection } from "./selection";
import type { QueryKey } from "@tanstack/react-query";

export interface Viewer {
  id: string;
  role: string;
}

export interface SelectLoadedBoxProps {
  selection: TicketSelection;
  disabled?: boolean;
}

/** The header's box: ticked when every loaded row is picked, mixed when some are. */
export function SelectLoadedBox({ selection, disabled }: SelectLoadedBoxProps) {
  const { t } = useTranslation();
  const ref = useRef<HTMLInputElement>(null);
  const mixed = selection.someLoaded;
  useEffect(() => {
    if (ref.current) ref.current.indeterminate = mixed;
  }, [mixed]);
  return (
    <input
      ref={ref}
      type="checkbox"
      aria-label={t("bulk.selectLoaded")}
      title={t("bulk.selectLoaded")}
      checked={selection.allLoaded}
      aria-checked={mixed ? "mixed" : selection.allLoaded}
      disabled={disabled || selection.selection.busy}
      onChange={() => selection.toggleLoaded()}
      className="size-4 shrink-0 accent-primary focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-ring"
    />
  );
}

/** Trash settings as far as the toolbar reads them. */
interface TrashSettings {
  manual_purge?: boolean;
}

interface TagEntry {
  name: string;
  count: number;
}

interface Pending {
  request: BulkRequest;
}

export interface BulkToolbarProps {
  selection: TicketSelection;
  /** The list's parameters: the filter of a request for the whole list. */
  listParams: Readonly<Record<string, unknown>>;
  /** The key of the list's pages (changed tickets may leave it at once). */
  listKey: QueryKey;
  trash: boolean;
  viewer: Viewer;
  openId?: string;
  onTrashed?: (id: string) => void;
}

/** Keys typed into a menu's filter field stay there, except those that move through or close the menu. */
function keepTyping(event: ReactKeyboardEvent) {
  if (event.key !== "Escape" && event.key !== "ArrowDown" && event.key !== "ArrowUp") event.stopPropagation();
}

const triggerClasses = buttonClasses({ variant: "ghost", size: "sm" });
const filterClasses = "mb-1 h-8 w-full rounded-md border bg-background px-2 text-sm outline-none focus-visible:ring-2 focus-visible:ring-ring/50";

function ConfirmDialog({ request, count, all, onCancel, onConfirm }: { request: BulkRequest; count: number; all: boolean; onCancel: () => void; onConfirm: () => void }) {
  const { t } = useTranslation();
  const cancelRef = useRef<HTMLButtonElement>(null);
  const ref = useModal(cancelRef);
  const purge = request.action === "purge";
  const title = purge
    ? all
      ? t("bulk.purgeAllTitle")
      : t("bulk.purgeTitle", { count })
    : t("bulk.confirmTitle", { action: t(confirmVerbKey(request.action, request.status)) });
  const text = purge ? `${t("trash.purgeConfirmBody")} ${t("trash.purgeArchive")}` : t("bulk.confirmDescription");
  return (
    <dialog
      ref={ref}
      role="alertdialog"
      aria-labelledby="bulk-confirm-title"
      aria-describedby="bulk-confirm-text"
      onCancel={(event) => {
        event.preventDefault();
        onCancel();
      }}
      className="m-auto max-w-md rounded-lg border bg-background p-5 text-foreground shadow-lg backdrop:bg-black/40"
    >
      <h2 id="bulk-confirm-title" className="text-base font-semibold">
        {title}
      </h2>
      <p id="bulk-confirm-text" className="mt-2 text-sm text-muted-foreground">
        {text}
      </p>
      <div className="mt-4 flex justify-end gap-2">
        <Button ref={cancelRef} variant="outline" onClick={onCancel}>
          {t("bulk.cancel")}
        </Button>
        <Button variant={purge ? "destructive" : "default"} onClick={onConfirm}>
          {purge ? t("trash.purge") : t("bulk.confirm")}
        </Button>
      </div>
    </dialog>
  );
}

export function BulkToolbar({ selection, listParams, listKey, trash, viewer, openId, onTrashed }: BulkToolbarProps) {
  const { t } = useTranslation();
  const client = useQueryClient();
  const rights = useRights(viewer.role);
  const { list: users } = useUsersDirectory();
  const { flat: groups } = useGroups();
  const mayPurgeRight = trash && rights.holds("tickets.purge");
  const trashSettings = getSettingsTrash.useQuery<TrashSettings>({
    enabled: mayPurgeRight,
    staleTime: 60_000,
    retry: false,
    // Without the settings the toolbar only leaves out "Delete forever"; a toast would say nothing useful.
    meta: { toastHandled: true },
  });
  const mayPurge = mayPurgeRight && trashSettings.data?.manual_purge === true;
  const [pending, setPending] = useState<Pending | null>(null);
  const [sentCount, setSentCount] = useState<number | null>(null);
  const [colleagueFilter, setColleagueFilter] = useState("");
  const [tagText, setTagText] = useState("");
  const [tagMenuOpen, setTagMenuOpen] = useState(false);
  const tags = getTicketTags.useQuery<{ tags?: TagEntry[] }>({ enabled: tagMenuOpen, staleTime: 0 });

  const { selection: state } = selection;
  const busy = state.busy;
  const all = state.all;
  const count = selection.count;
  const apple = isApplePlatform();

  const latest = useRef({ selection, listParams, listKey, openId, onTrashed, t });
  useEffect(() => {
    latest.current = { selection, listParams, listKey, openId, onTrashed, t };
  });

  const send = async (request: BulkRequest) => {
    const now = latest.current;
    const scope = now.selection.selection.scope;
    if (now.selection.selection.busy) return;
    const body: BulkRequest = now.selection.selection.all
      ? { ...request, filter: { ...now.listParams } }
      : { ...request, tickets: pickedTickets(now.selection.selection) };
    setSentCount(now.selection.selection.all ? null : now.selection.count);
    now.selection.setBusy(true);
    const context: BulkContext = { listKey: now.listKey, listParams: now.listParams, openId: now.openId, onTrashed: now.onTrashed };
    try {
      await runBulk(client, body, now.t, context);
    } finally {
      latest.current.selection.setBusy(false);
      latest.current.selection.clearFor(scope);
    }
  };

  const start = (request: BulkRequest) => {
    if (latest.current.selection.selection.busy) return;
    if (latest.current.selection.selection.all || request.action === "purge") setPending({ request });
    else void send(request);
  };
  const startRef = useRef(start);
  useEffect(() => {
    startRef.current = start;
  });

  // The shortcuts, heard before other handlers and consumed so that the browser does not act on them.
  const active = !trash && !busy && (count > 0 || all);
  useEffect(() => {
    if (!active) return;
    const onKeyDown = (event: KeyboardEvent) => {
      if (isIgnoredKey(event)) return;
      let request: BulkRequest | null = null;
      const plainDelete = apple
        ? event.key === "Backspace" && event.metaKey && !event.altKey && !event.shiftKey
        : event.key === "Delete" && !event.altKey && !event.shiftKey && !event.ctrlKey && !event.metaKey;
      if (plainDelete || isTrashShortcut(event)) request = { action: "trash" };
      else if (isResolveShortcut(event)) request = { action: "status", status: "resolved" };
      else if (isUnreadShortcut(event)) request = { action: "unread" };
      if (!request) return;
      event.preventDefault();
      event.stopPropagation();
      startRef.current(request);
    };
    window.addEventListener("keydown", onKeyDown, { capture: true });
    return () => window.removeEventListener("keydown", onKeyDown, { capture: true });
  }, [active, apple]);

  const colleagues = useMemo(() => {
    const needle = colleagueFilter.trim().toLowerCase();
    return users.filter((user) => user.id !== viewer.id && user.role !== "auditor" && !user.disabled && user.status !== "disabled" && user.name.toLowerCase().includes(needle));
  }, [users, viewer.id, colleagueFilter]);

  const tagList = Array.isArray(tags.data?.tags) ? tags.data.tags : [];
  const trimmedTag = tagText.trim();
  const shownTags = tagList.filter((tag) => tag.name.toLowerCase().includes(trimmedTag.toLowerCase()));
  const tagExists = tagList.some((tag) => tag.name.toLowerCase() === trimmedTag.toLowerCase());
  const chooseTag = (action: "tag" | "untag", name: string) => {
    setTagMenuOpen(false);
    setTagText("");
    start({ action, tag: name });
  };

  const action = (request: BulkAction) => () => start({ action: request });

  return (
    <div
      role="toolbar"
      aria-label={t("bulk.toolbar")}
      aria-busy={busy}
      data-bulk-toolbar
      className="absolute inset-0 z-20 flex flex-col justify-center gap-0.5 border-b bg-background px-3 py-1"
    >
      <div className="flex flex-wrap items-center gap-1.5">
        <SelectLoadedBox selection={selection} />
        <span className="text-sm font-medium tabular-nums">{all ? t("bulk.allSelected") : t("bulk.selectedCompact", { count })}</span>
        {selection.allLoaded && !all && (
          <Button variant="link" size="sm" disabled={busy} onClick={() => selection.selectAll()}>
            {t("bulk.selectAll")}
          </Button>
        )}
        <div className="flex flex-wrap items-center gap-0.5">
          {trash ? (
            <>
              <Button variant="ghost" size="sm" disabled={busy} onClick={action("restore")}>
                {t("bulk.restore")}
              </Button>
              {mayPurge && (
                <Button variant="destructive" size="sm" disabled={busy} onClick={action("purge")}>
                  {t("bulk.purge")}
                </Button>
              )}
            </>
          ) : (
            <>
              <Button variant="ghost" size="sm" disabled={busy} title={deleteShortcutLabel()} onClick={action("trash")}>
                {t("bulk.trash")}
              </Button>
              <MenuRoot>
                <MenuTrigger disabled={busy} className={triggerClasses}>
                  {t("bulk.status")}
                </MenuTrigger>
                <MenuContent align="start">
                  {ticketStatuses
                    .filter((status) => status !== "new")
                    .map((status) => (
                      <MenuItem key={status} onClick={() => start({ action: "status", status })}>
                        {t(`ticket.status.${status}`)}
                      </MenuItem>
                    ))}
                </MenuContent>
              </MenuRoot>
              <MenuRoot onOpenChange={(open) => !open && setColleagueFilter("")}>
                <MenuTrigger disabled={busy} className={triggerClasses}>
                  {t("bulk.assign")}
                </MenuTrigger>
                <MenuContent align="start">
                  <input
                    aria-label={t("bulk.searchColleagues")}
                    placeholder={t("bulk.searchColleagues")}
                    value={colleagueFilter}
                    onChange={(event) => setColleagueFilter(event.target.value)}
                    onKeyDown={keepTyping}
                    className={filterClasses}
                  />
                  <MenuItem onClick={() => start({ action: "assign", assignee_id: viewer.id })}>{t("ticket.menu.toMe")}</MenuItem>
                  {colleagues.map((user) => (
                    <MenuItem key={user.id} onClick={() => start({ action: "assign", assignee_id: user.id })}>
                      {user.name}
                    </MenuItem>
                  ))}
                  <MenuSeparator />
                  <MenuItem onClick={() => start({ action: "assign", assignee_id: null })}>{t("ticket.action.unassign")}</MenuItem>
                </MenuContent>
              </MenuRoot>
              <MenuRoot>
                <MenuTrigger disabled={busy} className={triggerClasses}>
                  {t("bulk.group")}
                </MenuTrigger>
                <MenuContent align="start">
                  <MenuItem onClick={() => start({ action: "group", group_id: null })}>{t("groups.none")}</MenuItem>
                  {groups.map(({ group, depth }) => (
                    <MenuItem key={group.id} onClick={() => start({ action: "group", group_id: group.id })}>
                      <span ref={(node) => void (node && (node.style.paddingInlineStart = `${depth * 12}px`))}>{group.name}</span>
                    </MenuItem>
                  ))}
                </MenuContent>
              </MenuRoot>
              <MenuRoot
                open={tagMenuOpen}
                onOpenChange={(open) => {
                  setTagMenuOpen(open);
                  if (!open) setTagText("");
                }}
              >
                <MenuTrigger disabled={busy} className={triggerClasses}>
                  {t("bulk.tag")}
                </MenuTrigger>
                <MenuContent align="start">
                  <input
                    aria-label={t("bulk.searchTags")}
                    placeholder={t("bulk.tagPlaceholder")}
                    value={tagText}
                    onChange={(event) => setTagText(event.target.value.slice(0, 50))}
                    onKeyDown={(event) => {
                      if (event.key === "Enter" && trimmedTag !== "") {
                        event.preventDefault();
                        chooseTag("tag", trimmedTag);
                        return;
                      }
                      keepTyping(event);
                    }}
                    className={filterClasses}
                  />
                  {trimmedTag !== "" && !tagExists && (
                    <MenuItem onClick={() => chooseTag("tag", trimmedTag)}>{t("bulk.createTag", { name: trimmedTag })}</MenuItem>
                  )}
                  {shownTags.flatMap((tag) => [
                    <MenuItem key={`add:${tag.name}`} onClick={() => chooseTag("tag", tag.name)}>
                      {`${tag.name} (${tag.count}) · ${t("bulk.addTag")}`}
                    </MenuItem>,
                    <MenuItem key={`remove:${tag.name}`} onClick={() => chooseTag("untag", tag.name)}>
                      {`${tag.name} (${tag.count}) · ${t("bulk.removeTag")}`}
                    </MenuItem>,
                  ])}
                </MenuContent>
              </MenuRoot>
              <MenuRoot>
                <MenuTrigger disabled={busy} className={triggerClasses}>
                  {t("bulk.read")}
                </MenuTrigger>
                <MenuContent align="start">
                  <MenuItem onClick={action("read")}>{t("bulk.markRead")}</MenuItem>
                  <MenuItem onClick={action("unread")}>{t("bulk.markUnread")}</MenuItem>
                </MenuContent>
              </MenuRoot>
            </>
          )}
        </div>
        <Button variant="ghost" size="sm" className="ms-auto" disabled={busy} onClick={() => selection.clear()}>
          {t("bulk.clear")}
        </Button>
      </div>
      <div role="status" aria-live="polite" className={cn("text-xs text-muted-foreground", !busy && "sr-only")}>
        {busy ? (sentCount === null ? t("bulk.processingAll") : t("bulk.processing", { count: sentCount })) : ""}
      </div>
      {pending && (
        <ConfirmDialog
          request={pending.request}
          count={count}
          all={all}
          onCancel={() => setPending(null)}
          onConfirm={() => {
            const request = pending.request;
            setPending(null);
            void send(request);
          }}
        />
      )}
    </div>
  );
}
