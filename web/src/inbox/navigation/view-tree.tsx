// The ticket lists of the navigation pane: the saved views as a tree, some with a count or an unread mark.

import {
  AlertTriangle, Archive, Calendar, Check, ChevronDown, ChevronRight, Clock, Euro, Filter, Flag, Inbox, Mail, Newspaper,
  Package, Phone, Send, Star, Tag, Trash2, Truck, User, Users, type LucideIcon,
} from "lucide-react";
import { useMemo, useState } from "react";
import { useTranslation } from "react-i18next";
import { cn } from "@/ui";
import { stateOfView, viewFilters, viewName, type BuiltinView, type SavedView, type ViewNode } from "../data/views";
import { ticketListParams } from "../list/params";
import { useTicketCounts } from "../list/queries";
import type { InboxView, StatusChoice } from "../state";

const icons: Record<string, LucideIcon> = {
  filter: Filter, inbox: Inbox, user: User, users: Users, check: Check, send: Send, newspaper: Newspaper, trash: Trash2,
  star: Star, flag: Flag, alert: AlertTriangle, clock: Clock, mail: Mail, archive: Archive, tag: Tag, euro: Euro,
  truck: Truck, package: Package, phone: Phone, calendar: Calendar,
};

/** The icon of each icon name a view may carry. */
export { icons as viewIcons };

const builtinIcon: Record<BuiltinView, string> = {
  mine: "user", unassigned: "inbox", all: "inbox", overdue: "alert", done: "check", sent: "send", newsletters: "newspaper",
  trash: "trash",
};

/** The name of the view's icon: its own, else its built-in view's, else the filter icon. */
export function viewIconName(view: Pick<SavedView, "icon" | "builtin">): string {
  if (view.icon && Object.hasOwn(icons, view.icon)) return view.icon;
  if (view.builtin) return builtinIcon[view.builtin];
  return "filter";
}

/** The list parameters of a view's own list (for its count and unread mark). */
export function viewListParams(view: SavedView, unread: boolean) {
  const own = stateOfView(view);
  const filters: Record<string, unknown> = { ...viewFilters(view) };
  if (view.group_ids.length > 0) filters.groups = view.group_ids.join(",");
  if (own.newsletters) filters.newsletters = true;
  if (own.sent) filters.sent = true;
  if (unread) filters.unread = true;
  return ticketListParams(own.view as InboxView, own.status as StatusChoice | undefined, filters, own.trash === true, own.done === true);
}

function ViewCount({ view }: { view: SavedView }) {
  const { t, i18n } = useTranslation();
  const params = useMemo(() => viewListParams(view, false), [view]);
  const counts = useTicketCounts(params);
  if (!counts || counts.total <= 0) return null;
  const number = counts.total.toLocaleString(i18n.language);
  return (
    <span data-view-count title={t("inbox.total", { number })} className="shrink-0 pe-1 text-xs font-normal text-muted-foreground tabular-nums">
      {number}
    </span>
  );
}

function useHasUnread(view: SavedView): boolean {
  const params = useMemo(() => viewListParams(view, true), [view]);
  const counts = useTicketCounts(params);
  return (counts?.total ?? 0) > 0;
}

/** A dot beside the name while the view has unread tickets (the name turns bold through the row). */
function UnreadMark({ view }: { view: SavedView }) {
  const { t } = useTranslation();
  const unread = useHasUnread(view);
  if (!unread) return null;
  return <span data-unread role="img" aria-label={t("filters.hasUnread")} title={t("filters.hasUnread")} className="me-1 size-2 shrink-0 rounded-full bg-primary" />;
}

function Row({ node, depth, selected, onSelect, collapsed, onToggle }: {
  node: ViewNode;
  depth: number;
  selected: string | undefined;
  onSelect: (view: SavedView) => void;
  collapsed: ReadonlySet<string>;
  onToggle: (id: string) => void;
}) {
  const { t } = useTranslation();
  const { view, children } = node;
  const name = viewName(view, t);
  const Icon = icons[viewIconName(view)] ?? Filter;
  const isCollapsed = collapsed.has(view.id);
  return (
    <li>
      <div className="flex items-center gap-1 has-data-unread:font-semibold" style={{ paddingInlineStart: depth * 12 + 4 }}>
        {children.length > 0 ? (
          <button
            type="button"
            aria-expanded={!isCollapsed}
            aria-label={t(isCollapsed ? "groups.expand" : "groups.collapse", { name })}
            onClick={() => onToggle(view.id)}
            className="rounded-sm p-0.5 text-muted-foreground outline-none hover:bg-muted focus-visible:ring-2 focus-visible:ring-ring/50"
          >
            {isCollapsed ? <ChevronRight aria-hidden className="size-3.5" /> : <ChevronDown aria-hidden className="size-3.5" />}
          </button>
        ) : (
          <span aria-hidden className="w-4.5 shrink-0" />
        )}
        <button
          type="button"
          data-view={view.id}
          aria-current={view.id === selected ? "page" : undefined}
          title={name}
          onClick={() => onSelect(view)}
          className={cn(
            "flex min-w-0 flex-1 items-center gap-2 rounded-md px-1 py-1.5 text-start text-sm outline-none hover:bg-muted",
            "focus-visible:ring-2 focus-visible:ring-ring/50 aria-[current=page]:bg-accent aria-[current=page]:font-medium",
          )}
        >
          <Icon aria-hidden className="size-4 shrink-0 text-muted-foreground" />
          <span className="truncate">{name}</span>
        </button>
        {view.highlight_unread && <UnreadMark view={view} />}
        {view.counted && <ViewCount view={view} />}
      </div>
      {children.length > 0 && !isCollapsed && (
        <ul>
          {children.map((child) => (
            <Row key={child.view.id} node={child} depth={depth + 1} selected={selected} onSelect={onSelect} collapsed={collapsed} onToggle={onToggle} />
          ))}
        </ul>
      )}
    </li>
  );
}

export interface ViewTreeProps {
  tree: readonly ViewNode[];
  /** The current view's id; none while a saved search is in effect. */
  selected: string | undefined;
  onSelect: (view: SavedView) => void;
}

export function ViewTree({ tree, selected, onSelect }: ViewTreeProps) {
  const { t } = useTranslation();
  // Every node starts expanded.
  const [collapsed, setCollapsed] = useState<ReadonlySet<string>>(() => new Set());
  const toggle = (id: string) =>
    setCollapsed((previous) => {
      const next = new Set(previous);
      if (!next.delete(id)) next.add(id);
      return next;
    });
  return (
    <nav aria-label={t("inbox.views")} className="p-2">
      <ul className="grid gap-0.5">
        {tree.map((node) => (
          <Row key={node.view.id} node={node} depth={0} selected={selected} onSelect={onSelect} collapsed={collapsed} onToggle={toggle} />
        ))}
      </ul>
    </nav>
  );
}
