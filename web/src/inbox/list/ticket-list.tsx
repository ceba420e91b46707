// The middle pane of the inbox: header, columns and the paged rows.

import { useQuery } from "@tanstack/react-query";
import { Inbox, Newspaper } from "lucide-react";
import { startTransition, useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type CSSProperties, type ReactNode, type RefObject } from "react";
import { useTranslation } from "react-i18next";
import { useUsersDirectory } from "@/app-shell/users";
import { ApiError, getTicketsCounts } from "@/public";
import { Button, EmptyState, cn } from "@/ui";
import { useGroups } from "../data/groups";
import { hasTextSearch, type InboxState, type SortOrder, type StatusChoice } from "../state";
import { useNow } from "./clock";
import { SortOrderButtons, StatusSelect } from "./controls";
import { formatMonthHeading, monthHeadings, numberFormat } from "./format";
import { LoadMore } from "./load-more";
import { listTitle, statusMode, ticketListParams, type ListParams } from "./params";
import { rowsOf, ticketPagesKey, useTicketCounts, useTicketPages, type CountsAnswer, type TicketSummary } from "./queries";
import { TicketRow, prepareRows, rowTextsOf, type RowPress } from "./ticket-row";
import { useNarrowSubjects } from "./subject-width";
import { BulkToolbar, SelectLoadedBox, type Viewer } from "../bulk/toolbar";
import { isChecked, useTicketSelection, type TicketSelection } from "../bulk/selection";
import { createTicketMenuHandle, TicketMenuHost, type TicketMenuHandle } from "../ticket/menu";
import { useReaders } from "../ticket/presence";

/** The search filters that a list sends, taken from the inbox state. */
const listFilterNames = [
  "group", "groups", "q", "subject", "contact", "assignee", "tag", "mailbox", "direction", "has_attachments", "overdue",
  "from", "until", "order", "newsletters", "sent",
] as const;

/** The list parameters of the state: the view's own conditions, then the search filters. */
export function listParamsOf(state: InboxState, conditions: Readonly<Record<string, unknown>> = {}): ListParams {
  const filters: Record<string, unknown> = { ...conditions };
  for (const name of listFilterNames) if (state[name] !== undefined) filters[name] = state[name];
  return ticketListParams(state.view, state.status, filters, state.trash === true, state.done === true);
}

export interface TicketListProps {
  state: InboxState;
  /** The extra conditions of the chosen saved view. */
  conditions?: Readonly<Record<string, unknown>>;
  /** The saved search's or the saved view's name. */
  listName?: string;
  onStatus: (status: StatusChoice | undefined) => void;
  onOrder: (order: SortOrder) => void;
  onSelect: (id: string) => void;
  /** A reply asked for from a row's menu: the ticket opens with its composer. */
  onReply?: (id: string) => void;
  /** The scroll area's CSS height (wide layout); it fills the pane otherwise. */
  height?: string;
  /** The search box, placed into the header. */
  searchBox?: ReactNode;
  /** The person looking: with it the rows can be checked and have their menu. */
  viewer?: Viewer;
  /** A ticket went to the trash from this list (the page moves on when it was open). */
  onTrashed?: (id: string) => void;
}

function Placeholders() {
  return (
    <div aria-hidden className="grid">
      {Array.from({ length: 6 }, (_, index) => (
        <div key={index} className="flex flex-col gap-1.5 border-b px-3 py-3">
          <span className="h-3 w-1/3 rounded bg-muted" />
          <span className="h-3 w-2/3 rounded bg-muted" />
          <span className="h-3 w-1/4 rounded bg-muted" />
        </div>
      ))}
    </div>
  );
}

/**
 * The column headings, in line with the rows' columns: `menuSpace`, the rows leave room at their
 * end for the menu button and at their start for the check box.
 */
function Columns({ menuSpace }: { menuSpace: boolean }) {
  const { t } = useTranslation();
  const cell = "truncate";
  return (
    <div
      aria-hidden
      data-list-columns
      className={cn(
        "sticky top-0 z-10 hidden items-center gap-x-3 border-b bg-background px-3 py-1 text-xs font-medium text-muted-foreground",
        "@min-[44rem]/list:grid @min-[44rem]/list:grid-cols-[auto_1rem_3fr_2fr_1.25fr_1fr_5rem_9.75rem]",
        menuSpace && "pe-8",
      )}
    >
      {/* As wide as the rows' state cell: the state icon, and the check box's room before it. */}
      <span className={menuSpace ? "w-11" : "w-5"} />
      <span />
      <span className={cell}>{t("inbox.columns.subject")}</span>
      <span className={cell}>{t("inbox.columns.sender")}</span>
      <span className={cell}>{t("inbox.columns.group")}</span>
      <span className={cell}>{t("inbox.columns.assignee")}</span>
      <span className={cn(cell, "text-end")}>{t("inbox.columns.size")}</span>
      <span className={cn(cell, "text-end")}>{t("inbox.columns.date")}</span>
    </div>
  );
}

function NewslettersEmpty({ params, onStatus }: { params: ListParams; onStatus: (status: StatusChoice) => void }) {
  const { t, i18n } = useTranslation();
  const doneParams = useMemo(() => {
    const rest: ListParams = { ...params, stage: "done" };
    delete rest.q;
    delete rest.subject;
    delete rest.contact;
    delete rest.order;
    return rest;
  }, [params]);
  const { data } = useQuery({
    queryKey: getTicketsCounts.queryKey(doneParams),
    queryFn: ({ signal }) => getTicketsCounts.fetch<CountsAnswer>(doneParams, { signal }),
    staleTime: 30_000,
  });
  const count = data?.total ?? 0;
  if (count > 0) {
    return (
      <EmptyState
        icon={Newspaper}
        title={t("inbox.empty.newslettersTitle")}
        text={t("inbox.empty.newslettersResolved", { number: numberFormat(i18n.language).format(count) })}
      >
        <Button variant="outline" size="sm" onClick={() => onStatus("any")}>
          {t("inbox.empty.showAll")}
        </Button>
      </EmptyState>
    );
  }
  return <EmptyState icon={Inbox} title={t("inbox.empty.title")} text={t("inbox.empty.text")} />;
}

/**
 * Rows drawn at once when a list appears (more than a tall window shows) when the
 * scroll area's height is not known; the rest follow in steps so that the first
 * ones show early.
 */
export const firstRows = 40;
const rowsPerStep = 300;

/** The lowest height of a row, in rem (the wide layout's). */
const rowRem = 2.5;

/** The rows that fill the scroll area, and a few more; `firstRows` while it has no height. */
function useAreaRows(scrollRef: RefObject<HTMLElement | null>): number {
  const [rows, setRows] = useState(firstRows);
  useLayoutEffect(() => {
    const area = scrollRef.current;
    if (!area || typeof ResizeObserver === "undefined") return;
    const measure = () => {
      const height = area.clientHeight;
      const rem = Number.parseFloat(getComputedStyle(document.documentElement).fontSize) || 16;
      setRows(height > 0 ? Math.min(firstRows, Math.ceil(height / (rowRem * rem)) + 4) : firstRows);
    };
    measure();
    const observer = new ResizeObserver(measure);
    observer.observe(area);
    return () => observer.disconnect();
  }, [scrollRef]);
  return rows;
}

/**
 * How many of the rows to draw: all of them once the list has been drawn in
 * steps; a different list (another key) starts again with the rows that fill
 * the scroll area. No key (while the previous list stands in) keeps what is drawn.
 */
function useDrawnRows(listKey: string | undefined, count: number, first: number): number {
  const [drawn, setDrawn] = useState({ key: listKey, limit: first });
  let limit = drawn.limit;
  // A new list, or one whose rows have not come yet (the scroll area may have been measured since).
  if ((listKey !== undefined && drawn.key !== listKey) || (count === 0 && limit !== first)) {
    limit = first;
    setDrawn({ key: listKey ?? drawn.key, limit });
  }
  useEffect(() => {
    if (limit >= count) return;
    const timer = setTimeout(() => startTransition(() => setDrawn((now) => ({ ...now, limit: now.limit + rowsPerStep }))), 0);
    return () => clearTimeout(timer);
  }, [limit, count]);
  return limit;
}

interface RowsProps {
  rows: readonly TicketSummary[];
  order: SortOrder | undefined;
  openId: string | undefined;
  onPress: (id: string, press: RowPress) => void;
  selection?: TicketSelection;
  onCheck?: (id: string, press: RowPress) => void;
  checkDisabled?: boolean;
  menuHandle?: TicketMenuHandle;
  onMenu?: (id: string) => void;
  readers?: ReadonlyMap<string, readonly string[]>;
}

/**
 * The parts of the list that the browser may skip while they are out of view, as a tree of parts of
 * `partRows` rows, outermost first. Inside the list's scroll area the browser draws a part only once
 * it is in view, all in that frame, and the innermost parts are drawn whole as soon as the part around
 * them comes into view (so measured in Chromium): rows come in as many at once as a part one level up
 * holds. Hence the parts of 4 hold one more part each, around their four rows: a frame draws four rows
 * at most, and smaller parts cost more per row than they spread. The rows are no skippable parts
 * themselves: the browser keeps checking every part it has once drawn at every scroll step, and after
 * a long scroll thousands of such rows cost each frame several milliseconds. The outer parts keep
 * that bookkeeping small, since it checks only the parts whose enclosing part is shown.
 */
const partRows = [100, 20, 4, 4] as const;

interface Section {
  /** The month heading's instant, when the section opens a month. */
  heading?: number;
  rows: TicketSummary[];
}

/** The rows split at every month heading. */
function sectionsOf(rows: readonly TicketSummary[], headings: ReadonlyMap<number, number>): Section[] {
  const sections: Section[] = [];
  rows.forEach((row, index) => {
    const heading = headings.get(index);
    if (heading !== undefined || sections.length === 0) sections.push({ heading, rows: [] });
    sections.at(-1)!.rows.push(row);
  });
  return sections;
}

function chunksOf<T>(items: readonly T[], size: number): T[][] {
  const chunks: T[][] = [];
  for (let start = 0; start < items.length; start += size) chunks.push(items.slice(start, start + size));
  return chunks;
}

/** The classes of a part that the browser skips (style, layout, paint) until it comes into view. */
const skippable =
  "[contain-intrinsic-size:auto_calc(var(--rows)*3.5rem)] [content-visibility:auto] @min-[44rem]/list:[contain-intrinsic-size:auto_calc(var(--rows)*2.5rem)]";

/**
 * The same for a month: its heading as well. A month far from the view then keeps no sticky heading
 * for the browser to place again at every scroll step.
 */
const skippableSection =
  "[contain-intrinsic-size:auto_calc(var(--rows)*3.5rem+1.5rem+1px)] [content-visibility:auto] @min-[44rem]/list:[contain-intrinsic-size:auto_calc(var(--rows)*2.5rem+1.5rem+1px)]";

/** `rows` in parts of `partRows[level]` rows, each part in smaller ones, down to the rows. */
function Parts({ rows, level, row }: { rows: readonly TicketSummary[]; level: number; row: (ticket: TicketSummary) => ReactNode }) {
  if (level === partRows.length) return rows.map(row);
  return chunksOf(rows, partRows[level]!).map((part, index) => (
    <div key={index} role="none" style={{ "--rows": part.length } as CSSProperties} className={skippable}>
      <Parts rows={part} level={level + 1} row={row} />
    </div>
  ));
}

function Rows({ rows, order, openId, onPress, selection, onCheck, checkDisabled, menuHandle, onMenu, readers }: RowsProps) {
  const { t, i18n } = useTranslation();
  const now = useNow();
  const { names } = useGroups();
  const { byId } = useUsersDirectory();
  const headings = useMemo(() => monthHeadings(rows.map((row) => row.updated_at), order), [rows, order]);
  const sections = useMemo(() => sectionsOf(rows, headings), [rows, headings]);
  const language = i18n.language;
  const texts = rowTextsOf(t, language, i18n);
  const row = (ticket: TicketSummary) => (
    <div role="listitem" key={ticket.id}>
      <TicketRow
        ticket={ticket}
        texts={texts}
        groupName={ticket.group_id ? names.get(ticket.group_id) : undefined}
        assigneeName={ticket.assignee_id ? (byId.get(ticket.assignee_id)?.name ?? null) : null}
        deletedByName={ticket.trash?.deleted_by ? (byId.get(ticket.trash.deleted_by)?.name ?? null) : null}
        readers={readers?.get(ticket.id)}
        current={ticket.id === openId}
        checked={selection ? isChecked(selection.selection, ticket.id) : false}
        now={now}
        onPress={onPress}
        onCheck={onCheck}
        checkDisabled={checkDisabled}
        menuHandle={menuHandle}
        onMenu={onMenu}
      />
    </div>
  );
  return (
    <div role="list">
      {sections.map((section, sectionIndex) => (
        // A month's heading sticks while its own rows pass under it.
        <div
          role="none"
          key={section.heading === undefined ? `rows:${sectionIndex}` : `month:${section.heading}`}
          style={{ "--rows": section.rows.length } as CSSProperties}
          className={skippableSection}
        >
          {section.heading !== undefined && (
            <div role="presentation" data-month className="sticky top-0 z-10 border-b bg-muted px-3 py-1 text-xs font-semibold text-muted-foreground @min-[44rem]/list:top-6">
              {formatMonthHeading(section.heading, language)}
            </div>
          )}
          <Parts rows={section.rows} level={0} row={row} />
        </div>
      ))}
    </div>
  );
}

/** The list's total, hidden while unknown; the counts' answer redraws the total alone. */
function ListTotal({ params }: { params: ListParams }) {
  const { t, i18n } = useTranslation();
  const counts = useTicketCounts(params);
  if (!counts) return null;
  const number = numberFormat(i18n.language).format(counts.total);
  return (
    <span className="text-sm text-muted-foreground tabular-nums" title={t("inbox.total", { number })}>
      {number}
    </span>
  );
}

export function TicketList({ state, conditions, listName, onStatus, onOrder, onSelect, onReply, height, searchBox, viewer, onTrashed }: TicketListProps) {
  const { t, i18n } = useTranslation();
  const params = useMemo(() => listParamsOf(state, conditions), [state, conditions]);
  const pages = useTicketPages(params);
  const { names } = useGroups();
  const scrollRef = useRef<HTMLDivElement>(null);
  const rows = useMemo(() => rowsOf(pages.data), [pages.data]);
  const drawnLimit = useDrawnRows(pages.isPlaceholderData ? undefined : JSON.stringify(params), rows.length, useAreaRows(scrollRef));
  const drawnRows = useMemo(() => (rows.length > drawnLimit ? rows.slice(0, drawnLimit) : rows), [rows, drawnLimit]);
  const drawing = drawnRows.length < rows.length;
  const language = i18n.language;
  // The first rows' formatters and messages are made while the list is on its way.
  useEffect(() => {
    if (pages.isPending) prepareRows(t, language, i18n);
  }, [pages.isPending, t, language, i18n]);
  useNarrowSubjects(scrollRef, `${drawnRows[0]?.id ?? ""}|${viewer !== undefined}|${pages.isPending}`);
  const stale = pages.isPlaceholderData;
  const listKey = useMemo(() => ticketPagesKey(params), [params]);
  const scope = useMemo(() => JSON.stringify(params), [params]);
  const selection = useTicketSelection(rows, scope, !stale);
  const selecting = viewer !== undefined;
  const readers = useReaders(selecting);
  const [menuHandle] = useState(createTicketMenuHandle);
  const byId = useMemo(() => new Map(rows.map((row) => [row.id, row])), [rows]);
  const ticketOf = useCallback((id: string) => byId.get(id), [byId]);
  const latestSelection = useRef(selection);
  useEffect(() => {
    latestSelection.current = selection;
  });
  const openId = state.ticket;
  // Shift+click extends the range and opens; Ctrl or Cmd checks or unchecks and opens a ticket it checked.
  const onPress = useCallback(
    (id: string, press: RowPress) => {
      if (selecting && press.shift) {
        latestSelection.current.extend(id, openId);
        onSelect(id);
        return;
      }
      if (selecting && press.toggle) {
        const was = isChecked(latestSelection.current.selection, id);
        latestSelection.current.pick(id, openId);
        if (!was) onSelect(id);
        return;
      }
      onSelect(id);
    },
    [onSelect, openId, selecting],
  );
  const onCheck = useCallback(
    (id: string, press: RowPress) => {
      if (press.toggle) latestSelection.current.pick(id, openId);
      else latestSelection.current.toggle(id, press.shift, openId);
    },
    [openId],
  );
  const onMenu = useCallback((id: string) => menuHandle.open(id), [menuHandle]);
  const toolbarShown = selecting && (selection.count > 0 || selection.selection.all || selection.selection.busy);
  const { fetchNextPage } = pages;
  const loadNext = useCallback(() => void fetchNextPage({ cancelRefetch: false }), [fetchNextPage]);

  const title = listTitle(
    {
      group: state.group,
      groups: state.groups,
      groupNames: names,
      view: state.view,
      listName,
      trash: state.trash,
      newsletters: state.newsletters,
      sent: state.sent,
      done: state.done,
    },
    t,
  );
  const mode = statusMode({ done: state.done, trash: state.trash, sent: state.sent, textSearch: hasTextSearch(state) });
  const failed = pages.isError && !stale;
  const error = pages.error;

  let body: ReactNode;
  if (pages.isPending) body = <Placeholders />;
  else if (failed) {
    const unavailable = error instanceof ApiError && error.code === "search_unavailable";
    body = (
      <div role="alert" className="flex flex-col items-center gap-3 px-6 py-10 text-center text-sm">
        <p>{t(unavailable ? "search.unavailable" : "inbox.error")}</p>
        <Button variant="outline" size="sm" onClick={() => void pages.refetch()}>
          {t("inbox.retry")}
        </Button>
      </div>
    );
  } else if (rows.length === 0) {
    body = (
      <div className="px-6 py-10">
        {params.newsletters === true && params.stage === "active" ? (
          <NewslettersEmpty params={params} onStatus={onStatus} />
        ) : (
          <EmptyState icon={Inbox} title={t("inbox.empty.title")} text={t("inbox.empty.text")} />
        )}
      </div>
    );
  } else {
    body = (
      <>
        <Columns menuSpace={selecting} />
        {/* The order the server sorts by: a saved view may bring its own. */}
        <Rows
          rows={drawnRows}
          order={typeof params.order === "string" ? (params.order as SortOrder) : undefined}
          openId={state.ticket}
          onPress={onPress}
          selection={selecting ? selection : undefined}
          onCheck={selecting ? onCheck : undefined}
          checkDisabled={stale || selection.selection.busy}
          menuHandle={selecting ? menuHandle : undefined}
          onMenu={selecting ? onMenu : undefined}
          readers={selecting ? readers : undefined}
        />
      </>
    );
  }

  return (
    <section aria-label={title} className="@container/list flex min-h-0 min-w-0 flex-1 flex-col">
      <div className="relative">
      <div inert={toolbarShown} className="flex flex-wrap items-center gap-2 border-b px-3 py-2">
        {selecting && rows.length > 0 && <SelectLoadedBox selection={selection} disabled={stale} />}
        <h2 className="min-w-0 truncate text-base font-semibold">{title}</h2>
        <ListTotal params={params} />
        <div className="ms-auto flex flex-wrap items-center gap-2">
          {searchBox}
          <StatusSelect mode={mode} status={state.status} onStatus={onStatus} />
          <SortOrderButtons q={state.q} trash={state.trash === true} order={state.order} onOrder={onOrder} />
        </div>
      </div>
      {toolbarShown && viewer && (
        <BulkToolbar
          selection={selection}
          listParams={params}
          listKey={listKey}
          trash={state.trash === true}
          viewer={viewer}
          openId={openId}
          onTrashed={onTrashed}
        />
      )}
      </div>
      <div
        ref={scrollRef}
        data-list-scroll
        data-stale={stale ? "" : undefined}
        aria-busy={pages.isFetching || drawing}
        className={cn(
          // Opaque, so that the browser scrolls it without painting it again. The scroll padding keeps a
          // focused row clear of the sticky column header and month heading.
          "relative min-h-0 overflow-y-auto bg-background scroll-pt-[calc(1.5rem+2px)] @min-[44rem]/list:scroll-pt-[calc(3rem+2px)]",
          height === undefined && "flex-1",
          stale && "opacity-70",
        )}
        style={height === undefined ? undefined : { height }}
      >
        {body}
        {!pages.isPending && !failed && (
          <LoadMore
            hasNext={pages.hasNextPage}
            failed={failed}
            loading={pages.isFetchingNextPage}
            stale={stale || drawing}
            pages={pages.data?.pages.length ?? 0}
            scrollRoot={scrollRef}
            onLoad={loadNext}
          />
        )}
      </div>
      {selecting && viewer && <TicketMenuHost handle={menuHandle} ticketOf={ticketOf} viewer={viewer} onReply={onReply} onTrashed={onTrashed} />}
    </section>
  );
}
