// The inbox: navigation, ticket list and reader in resizable panes, all state
// in the address.

import { useCallback, useEffect, useMemo, useRef, useState, type ComponentType } from "react";
import { useTranslation } from "react-i18next";
import { useMediaQuery, wideQuery } from "@/app-shell/media";
import { useRights } from "@/app-shell/rights";
import { onTicketDeleted } from "@/app-shell/ticket-deleted";
import { toast } from "@/app-shell/toast";
import { getMailAccounts } from "@/public";
import { Button, cn } from "@/ui";
import { useViews, viewName } from "../data/views";
import { TicketList, listParamsOf } from "../list/ticket-list";
import type { ListParams } from "../list/params";
import { rowsOf, useTicketPages, type TicketSummary } from "../list/queries";
import { searchFilterParams, withBoxSearch, withGroupsSelection, withSearchFilters, withoutTicket, type BoxSearch, type InboxState, type SearchFilters, type SortOrder, type StatusChoice } from "../state";
import { ActionsBarSlot } from "./actions-bar";
import { PaneDivider } from "./divider";
import { GettingStarted } from "./getting-started";
import { useCurrentView } from "../navigation/current-view";
import { useSavedSearchInEffect } from "../search/saved-searches";
import { NavigationPane } from "./navigation-pane";
import { neighbourTicket, nextTicket } from "./neighbours";
import { listHeightLimit, listRowsHeight, navigationLimit, navigationWidth, useStoredSize, useWindowSize } from "./stored-size";

export interface InboxPageProps {
  state: InboxState;
  me: string;
  role: string;
  onChange: (state: InboxState) => void;
  /** The groups tree and saved searches of the navigation pane. */
  navigationMore?: ComponentType<NavigationSlotProps>;
  /** The reader of the open ticket. */
  reader?: ComponentType<ReaderSlotProps>;
  /** The search box in the list's header. */
  searchBox?: ComponentType<SearchSlotProps>;
  /** The "New email" button (it puts itself into the actions bar) and its dialog; `onSent` opens the new ticket. */
  newMail?: ComponentType<NewMailSlotProps>;
}

export interface NewMailSlotProps {
  onSent: (ticket: string) => void;
}

/** What the reader gets from the page. */
export interface ReaderSlotProps {
  ticket: string;
  callbacks: ReaderCallbacks;
  /** Rises with every reply request from the list (the composer takes the focus each time). */
  replyRequest: number;
  me: string;
  role: string;
  /** The reader fills the whole width (narrow window). */
  narrow: boolean;
  /** Whether the list has a ticket after the open one. */
  hasNext: boolean;
}

/** What the search box gets from the page. */
export interface SearchSlotProps {
  state: InboxState;
  me: string;
  /** The complete new search, groups included. */
  onSearch: (search: BoxSearch) => void;
}

/** What the groups tree and saved searches get from the page. */
export interface NavigationSlotProps {
  state: InboxState;
  me: string;
  role: string;
  onChange: (state: InboxState) => void;
  /** The id of the saved search in effect. */
  savedInEffect: string | undefined;
  /**
   * The parameters of the current list, whose counts the groups show; none while the view named by
   * the address is waited for. The slot asks for the counts itself, so that their answer redraws the
   * counts and not the page.
   */
  countsParams: ListParams | undefined;
  group?: string;
  groups?: string;
  /** A new groups selection: "none", group ids joined by commas, or nothing. */
  onGroups: (selection: string | undefined) => void;
}

interface MailAccount {
  id: string;
  may_reply?: boolean;
}

/** What the reader may ask of the page. */
export interface ReaderCallbacks {
  back: () => void;
  next: () => void;
  done: () => void;
  removed: () => void;
  restored: (id: string) => void;
}

function ReaderPane({ ticket, rows, callbacks, narrow }: { ticket?: string; rows: readonly TicketSummary[]; callbacks: ReaderCallbacks; narrow: boolean }) {
  const { t } = useTranslation();
  const open = ticket ? rows.find((row) => row.id === ticket) : undefined;
  return (
    <section data-reader className="flex min-h-0 flex-1 flex-col overflow-y-auto border-t p-4">
      {!ticket && (
        <div data-reader-placeholder className="flex flex-1 flex-col items-center justify-center gap-1 text-center">
          <h2 className="font-medium">{t("reader.placeholder.title")}</h2>
          <p className="text-sm text-muted-foreground">{t("reader.placeholder.text")}</p>
        </div>
      )}
      {ticket && (
        <div className="flex items-center gap-3">
          {narrow && (
            <Button variant="outline" size="sm" onClick={callbacks.back}>
              {t("reader.back")}
            </Button>
          )}
          {open && (
            <h2 className="min-w-0 truncate font-medium">
              #{open.number} {open.subject || t("reader.noSubject")}
            </h2>
          )}
        </div>
      )}
    </section>
  );
}

/** The search filters the state carries now. */
function searchFiltersOf(state: InboxState): SearchFilters {
  const filters: Record<string, unknown> = {};
  for (const name of searchFilterParams) if (name !== "group" && name !== "groups" && state[name] !== undefined) filters[name] = state[name];
  if (state.saved) filters.saved = state.saved;
  if (state.newsletters) filters.newsletters = true;
  if (state.sent) filters.sent = true;
  return filters as SearchFilters;
}

export function InboxPage({ state, me, role, onChange, navigationMore: NavigationMore, reader: Reader, searchBox: SearchBox, newMail: NewMail }: InboxPageProps) {
  const { t } = useTranslation();
  const rights = useRights(role);
  const wide = useMediaQuery(wideQuery);
  const windowSize = useWindowSize();
  const accounts = getMailAccounts.useQuery<{ mail_accounts?: MailAccount[] }>({ staleTime: 60_000, retry: false });
  const noMailboxes = rights.holds("mailboxes.edit") && accounts.isSuccess && (accounts.data?.mail_accounts ?? []).length === 0;
  const views = useViews();
  const current = useCurrentView(state, onChange);
  const currentView = current.view;
  // The view's conditions by value: a view that arrives without conditions of its own changes no
  // list parameter, so neither the list nor the groups are drawn again for it.
  const conditionsText = JSON.stringify(current.conditions ?? {});
  const conditions = useMemo(() => JSON.parse(conditionsText) as Record<string, unknown>, [conditionsText]);
  // The saved search in effect names the list and takes the view's place as the current one.
  const savedInEffect = useSavedSearchInEffect(state);
  const viewListName = currentView && currentView.builtin !== "all" ? viewName(currentView, t) || undefined : undefined;
  const listName = savedInEffect ? savedInEffect.name || undefined : viewListName;

  const listParams = useMemo(() => listParamsOf(state, conditions), [state, conditions]);
  // A view named by the address is waited for: no list, count or selection without its conditions.
  const pages = useTicketPages(listParams, !current.waiting);
  const countsParams = current.waiting ? undefined : listParams;
  const rows = useMemo(() => rowsOf(pages.data), [pages.data]);

  // The rows last shown with the open ticket among them: a deletion is handled
  // after the cache has already dropped the ticket.
  const shown = useRef<readonly TicketSummary[]>([]);
  useEffect(() => {
    if (state.ticket && rows.some((row) => row.id === state.ticket)) shown.current = rows;
  }, [rows, state.ticket]);

  const latest = useRef({ state, onChange });
  useEffect(() => {
    latest.current = { state, onChange };
  }, [state, onChange]);

  const openNeighbour = useCallback(() => {
    const { state: now, onChange: change } = latest.current;
    if (!now.ticket) return;
    const next = neighbourTicket(shown.current, now.ticket);
    change(next ? { ...withoutTicket(now), ticket: next } : withoutTicket(now));
  }, []);

  useEffect(
    () =>
      onTicketDeleted((id) => {
        if (latest.current.state.ticket !== id) return;
        openNeighbour();
        toast.info(t("trash.syncDeleted"));
      }),
    [openNeighbour, t],
  );

  const [replyRequest, setReplyRequest] = useState<{ ticket: string; count: number } | null>(null);
  const select = useCallback(
    (id: string) => {
      setReplyRequest(null);
      const now = latest.current.state;
      if (now.ticket !== id) latest.current.onChange({ ...withoutTicket(now), ticket: id });
    },
    [],
  );
  const reply = useCallback((id: string) => {
    setReplyRequest((previous) => ({ ticket: id, count: (previous?.count ?? 0) + 1 }));
    const now = latest.current.state;
    if (now.ticket !== id) latest.current.onChange({ ...withoutTicket(now), ticket: id });
  }, []);
  const onStatus = useCallback((status: StatusChoice | undefined) => {
    const next = withoutTicket(latest.current.state);
    if (status === undefined) delete next.status;
    else next.status = status;
    latest.current.onChange(next);
  }, []);
  const onSearch = useCallback((search: BoxSearch) => {
    latest.current.onChange(withBoxSearch(latest.current.state, search));
  }, []);
  const onOrder = useCallback((order: SortOrder) => {
    const now = latest.current.state;
    latest.current.onChange(withSearchFilters(now, { ...searchFiltersOf(now), order }));
  }, []);
  const openView = current.open;

  const viewer = useMemo(() => ({ id: me, role }), [me, role]);
  const onTrashed = useCallback(
    (id: string) => {
      if (latest.current.state.ticket === id) openNeighbour();
    },
    [openNeighbour],
  );

  const onGroups = useCallback((selection: string | undefined) => {
    latest.current.onChange(withGroupsSelection(latest.current.state, selection));
  }, []);

  const callbacks: ReaderCallbacks = useMemo(
    () => ({
      back: () => latest.current.onChange(withoutTicket(latest.current.state)),
      next: () => {
        const now = latest.current.state;
        const next = now.ticket ? nextTicket(shown.current, now.ticket) : undefined;
        if (next) latest.current.onChange({ ...withoutTicket(now), ticket: next });
      },
      done: openNeighbour,
      removed: openNeighbour,
      restored: (id: string) => {
        if (latest.current.state.trash) latest.current.onChange({ view: "all", ticket: id });
      },
    }),
    [openNeighbour],
  );

  const [navStored, setNav] = useStoredSize(navigationWidth.key, navigationWidth.initial, navigationWidth.min, navigationWidth.max);
  const [listStored, setList] = useStoredSize(listRowsHeight.key, listRowsHeight.initial, listRowsHeight.min, listRowsHeight.max);
  const navLimit = navigationLimit(windowSize.width);
  const listLimit = listHeightLimit(windowSize.height);
  const navShown = Math.min(navStored, navLimit);
  const listShown = Math.min(listStored, listLimit);
  const [bar, setBar] = useState<HTMLElement | null>(null);

  // The slots below the views and the list are made again only when their own inputs change: the
  // views' answer redraws the views, a list's answer the list, and neither the other.
  const more = useMemo(
    () =>
      NavigationMore && (
        <NavigationMore
          state={state}
          me={me}
          role={role}
          onChange={onChange}
          savedInEffect={savedInEffect?.id}
          countsParams={countsParams}
          group={state.group}
          groups={state.groups}
          onGroups={onGroups}
        />
      ),
    [NavigationMore, state, me, role, onChange, savedInEffect?.id, countsParams, onGroups],
  );
  const navigation = useMemo(
    () => <NavigationPane tree={views.tree} selected={savedInEffect ? undefined : currentView?.id} onOpen={openView} more={more} narrow={!wide} />,
    [views.tree, savedInEffect, currentView?.id, openView, more, wide],
  );
  const listHeight = wide ? `clamp(10rem, ${listShown}px, 60dvh)` : undefined;
  const searchBox = useMemo(() => SearchBox && <SearchBox state={state} me={me} onSearch={onSearch} />, [SearchBox, state, me, onSearch]);
  const list = useMemo(
    () =>
      current.waiting ? (
        <section aria-busy className="flex min-h-0 flex-1 flex-col" data-list-waiting />
      ) : (
        <TicketList
          state={state}
          conditions={conditions}
          listName={listName}
          onStatus={onStatus}
          onOrder={onOrder}
          onSelect={select}
          onReply={reply}
          viewer={viewer}
          onTrashed={onTrashed}
          height={listHeight}
          searchBox={searchBox}
        />
      ),
    [current.waiting, state, conditions, listName, onStatus, onOrder, select, reply, viewer, onTrashed, listHeight, searchBox],
  );
  const reader =
    Reader && state.ticket ? (
      <Reader
        ticket={state.ticket}
        callbacks={callbacks}
        replyRequest={replyRequest?.ticket === state.ticket ? replyRequest.count : 0}
        me={me}
        role={role}
        narrow={!wide}
        hasNext={nextTicket(rows, state.ticket) !== undefined}
      />
    ) : (
      <ReaderPane ticket={state.ticket} rows={rows} callbacks={callbacks} narrow={!wide} />
    );

  // One tree for both layouts: a change of width changes classes, not elements, so the list and the
  // reader stay mounted and keep what is typed in them (forms, an open forward dialog, the reply).
  // Wrappers that only one layout needs are `contents` in the other.
  return (
    <ActionsBarSlot.Provider value={bar}>
      {NewMail && <NewMail onSent={(ticket) => onChange({ ...state, ticket })} />}
      <div
        data-layout={wide ? "wide" : "narrow"}
        data-own-scroll={wide ? undefined : ""}
        className={wide ? "flex h-[calc(100dvh)] min-h-0 flex-1" : "flex min-h-0 flex-1 flex-col"}
      >
        {wide ? (
          <aside
            className="max-w-[clamp(12rem,35vw-116px,22.5rem)] min-w-48 shrink-0 overflow-y-auto border-e"
            style={{ width: navShown }}
          >
            {navigation}
          </aside>
        ) : (
          <div className="max-h-[45dvh] shrink-0 overflow-y-auto border-b">{navigation}</div>
        )}
        {wide && (
          <PaneDivider
            orientation="vertical"
            value={navShown}
            initial={navigationWidth.initial}
            min={navigationWidth.min}
            max={navLimit}
            label={t("inbox.resizeNavigation")}
            hint={t("inbox.resizeHint")}
            onChange={setNav}
          />
        )}
        <div className={wide ? "flex min-w-0 flex-1 flex-col" : "contents"}>
          {noMailboxes ? (
            <div className={wide ? "min-h-0 flex-1 overflow-y-auto" : "contents"}>
              <GettingStarted />
            </div>
          ) : (
            <>
              <div
                ref={setBar}
                data-actions-bar
                className={wide ? "flex min-h-10 items-center gap-2 border-b px-3 py-1.5" : "flex items-center gap-2 border-b px-3 py-1.5 empty:hidden"}
              />
              <div className={wide ? "contents" : "relative flex min-h-0 flex-1 flex-col"}>
                {/* Narrow: the list stays laid out under the open ticket, so that going back finds it where it was. */}
                <div
                  className={wide ? "contents" : cn("flex min-h-0 flex-1 flex-col", state.ticket && "invisible")}
                  inert={!wide && state.ticket ? true : undefined}
                >
                  {list}
                </div>
                {wide && (
                  <PaneDivider
                    orientation="horizontal"
                    value={listShown}
                    initial={listRowsHeight.initial}
                    min={listRowsHeight.min}
                    max={listLimit}
                    label={t("inbox.resizeListHeight")}
                    hint={t("inbox.resizeHeightHint")}
                    onChange={setList}
                  />
                )}
                {(wide || state.ticket) && <div className={wide ? "contents" : "absolute inset-0 flex flex-col bg-background"}>{reader}</div>}
              </div>
            </>
          )}
        </div>
      </div>
    </ActionsBarSlot.Provider>
  );
}
