// The groups tree of the navigation pane: one or several groups at a time, with the list's counts, and
// for people who manage groups a menu per group (who sees it, its colour).

import { useQueryClient } from "@tanstack/react-query";
import { ChevronDown, ChevronRight, Folder, FolderOpen, MoreHorizontal } from "lucide-react";
import { createContext, memo, useCallback, useContext, useEffect, useId, useMemo, useRef, useState, type KeyboardEvent, type MouseEvent } from "react";
import { useTranslation } from "react-i18next";
import { MenuContent, MenuItem, MenuRoot, MenuSeparator, MenuSub, MenuSubContent, MenuSubTrigger, MenuTrigger } from "@/app-shell/menu";
import { useRights } from "@/app-shell/rights";
import { toast } from "@/app-shell/toast";
import { getTicketGroups, patchTicketGroupsByGroup, randomUuid } from "@/public";
import { cn } from "@/ui";
import { groupColors, useGroups, type GroupColor, type GroupNode, type TicketGroup } from "../data/groups";
import type { TicketCounts } from "../list/queries";
import { GroupAccessDialog } from "./group-access-dialog";
import { groupColorClass, knownColor, nextGroupsSelection, swatchAfterKey, type GroupsSelection } from "./rules";

export interface GroupTreeProps {
  selection: GroupsSelection;
  onSelect: (selection: GroupsSelection) => void;
  role: string;
  counts: TicketCounts | undefined;
}

interface GroupsAnswer {
  groups?: TicketGroup[];
}

/** Writes one group's colour into the cached groups. */
function withColor(answer: GroupsAnswer | undefined, id: string, color: GroupColor | null): GroupsAnswer | undefined {
  if (!answer || !Array.isArray(answer.groups)) return answer;
  return { ...answer, groups: answer.groups.map((group) => (group.id === id ? { ...group, color } : group)) };
}

/**
 * A colour change shown at once: running fetches of the groups are cancelled and the cache gets the
 * new colour; a failure puts back the previous colour only while the cache still holds this choice
 * (a later choice stays); the groups are fetched again in every case.
 */
function useColorChange() {
  const { t } = useTranslation();
  const client = useQueryClient();
  const key = getTicketGroups.queryKey();
  const change = patchTicketGroupsByGroup.useMutation({ meta: { toastHandled: true } });
  const run = async (group: TicketGroup, color: GroupColor | null) => {
    const previous = knownColor(group.color) ?? null;
    await client.cancelQueries({ queryKey: key, exact: true });
    client.setQueryData<GroupsAnswer>(key, (answer) => withColor(answer, group.id, color));
    change.mutate(
      { id: group.id, data: { color }, init: { headers: { "Idempotency-Key": randomUuid() } } },
      {
        onError: () => {
          client.setQueryData<GroupsAnswer>(key, (answer) => {
            const now = answer?.groups?.find((entry) => entry.id === group.id);
            return now && (now.color ?? null) === color ? withColor(answer, group.id, previous) : answer;
          });
          toast.error(t("groups.error.failed"));
        },
        onSettled: () => void client.invalidateQueries({ queryKey: key, exact: true }),
      },
    );
  };
  return { run, pending: change.isPending };
}

function Swatches({ group, disabled, onPick }: { group: TicketGroup; disabled: boolean; onPick: (color: GroupColor) => void }) {
  const { t } = useTranslation();
  const refs = useRef<Array<HTMLElement | null>>([]);
  const current = knownColor(group.color);
  const onKeyDown = (index: number) => (event: KeyboardEvent) => {
    const next = swatchAfterKey(index, event.key);
    if (next === undefined) return;
    event.preventDefault();
    event.stopPropagation();
    refs.current[next]?.focus();
  };
  return (
    <div role="group" aria-label={t("groups.changeColor")} className="grid grid-cols-5 gap-1 p-1">
      {groupColors.map((color, index) => (
        <MenuItem
          key={color}
          ref={(node: HTMLElement | null) => {
            refs.current[index] = node;
          }}
          data-swatch={color}
          aria-label={t(`groups.color.${color}`)}
          aria-checked={color === current}
          role="menuitemradio"
          title={t(`groups.color.${color}`)}
          disabled={disabled}
          onKeyDown={onKeyDown(index)}
          onClick={() => onPick(color)}
          className={cn(
            "size-7 min-h-0 justify-center p-0 focus-visible:ring-2 focus-visible:ring-ring data-highlighted:ring-2 data-highlighted:ring-ring",
            color === current && "ring-2 ring-foreground ring-offset-1 ring-offset-popover",
          )}
        >
          <span aria-hidden className={cn("group-swatch size-5 rounded-full", `group-color-${color}`)} />
        </MenuItem>
      ))}
    </div>
  );
}

function GroupMenu({ group, busy, onAccess, onColor }: {
  group: TicketGroup;
  busy: boolean;
  onAccess: () => void;
  onColor: (color: GroupColor | null) => void;
}) {
  const { t } = useTranslation();
  const automatic = knownColor(group.color) === undefined;
  return (
    <MenuContent align="start">
      <MenuItem disabled={busy} onClick={onAccess}>
        {t("groupAccess.open")}
      </MenuItem>
      <MenuSeparator />
      <MenuSub>
        <MenuSubTrigger disabled={busy}>{t("groups.changeColor")}</MenuSubTrigger>
        <MenuSubContent aria-label={t("groups.changeColor")} className="min-w-0">
          <MenuItem role="menuitemradio" aria-checked={automatic} disabled={busy} onClick={() => onColor(null)} className="ps-2">
            {t("groups.colorAutomatic")}
          </MenuItem>
          <Swatches group={group} disabled={busy} onPick={onColor} />
        </MenuSubContent>
      </MenuSub>
    </MenuContent>
  );
}

/**
 * The list's counts by group, read by the counts alone: an answer redraws the numbers, not the rows
 * with their menus.
 */
const GroupCounts = createContext<ReadonlyMap<string, number> | undefined>(undefined);

/** A count beside a group's name; nothing while unknown or none. */
function CountLabel({ count }: { count: number | undefined }) {
  const { t, i18n } = useTranslation();
  if (count === undefined || count <= 0) return null;
  const number = count.toLocaleString(i18n.language);
  return (
    <span data-group-count title={t("groups.count", { number })} className="shrink-0 pe-1 text-xs text-muted-foreground tabular-nums">
      {number}
    </span>
  );
}

function GroupCount({ id }: { id: string }) {
  return <CountLabel count={useContext(GroupCounts)?.get(id)} />;
}

interface RowProps {
  node: GroupNode;
  depth: number;
  selection: GroupsSelection;
  selectedIds: ReadonlySet<string>;
  toggled: ReadonlySet<string>;
  onToggle: (id: string) => void;
  onPress: (id: string, several: boolean) => void;
  manage: boolean;
  colorBusy: boolean;
  onColor: (group: TicketGroup, color: GroupColor | null) => void;
  onAccess: (group: TicketGroup) => void;
}

/** Ctrl or Cmd (on any platform) adds or removes instead of choosing the group alone. */
function several(event: MouseEvent): boolean {
  return event.ctrlKey || event.metaKey;
}

const GroupRow = memo(function GroupRow(props: RowProps) {
  const { node, depth, selectedIds, toggled, onToggle, onPress, manage, colorBusy, onColor, onAccess } = props;
  const { t } = useTranslation();
  const { group, children } = node;
  // Top-level groups start expanded, deeper ones collapsed; a toggle flips that.
  const expanded = (depth === 0) !== toggled.has(group.id);
  const hasChildren = children.length > 0;
  const colorClass = groupColorClass(group.color);
  const Icon = expanded && hasChildren ? FolderOpen : Folder;
  const [menuOpen, setMenuOpen] = useState(false);
  const [contextAt, setContextAt] = useState(false);
  const selected = selectedIds.has(group.id);
  return (
    <li>
      <div
        data-group-row={group.id}
        data-group-color={knownColor(group.color) ?? "automatic"}
        className={cn("group/row flex items-center gap-0.5 rounded-md", selected && "bg-accent")}
        style={{ paddingInlineStart: depth * 12 + 4 }}
        onContextMenu={
          manage
            ? (event) => {
                event.preventDefault();
                setContextAt(true);
                setMenuOpen(true);
              }
            : undefined
        }
      >
        {hasChildren ? (
          <button
            type="button"
            aria-expanded={expanded}
            aria-label={t(expanded ? "groups.collapse" : "groups.expand", { name: group.name })}
            onClick={() => onToggle(group.id)}
            className="rounded-sm p-0.5 text-muted-foreground outline-none hover:bg-muted focus-visible:ring-2 focus-visible:ring-ring/50"
          >
            {expanded ? <ChevronDown aria-hidden className="size-3.5" /> : <ChevronRight aria-hidden className="size-3.5" />}
          </button>
        ) : (
          <span aria-hidden className="w-4.5 shrink-0" />
        )}
        <button
          type="button"
          aria-current={selected ? "true" : undefined}
          title={group.name}
          onClick={(event) => onPress(group.id, several(event))}
          className={cn(
            "flex min-w-0 flex-1 items-center gap-2 rounded-md px-1 py-1.5 text-start text-sm outline-none hover:bg-muted",
            "focus-visible:ring-2 focus-visible:ring-ring/50 aria-[current=true]:font-medium",
          )}
        >
          <Icon aria-hidden className={cn("size-4 shrink-0", colorClass ? cn(colorClass, "group-icon") : "text-muted-foreground")} />
          <span className="truncate">{group.name}</span>
        </button>
        <GroupCount id={group.id} />
        {manage && (
          <MenuRoot
            open={menuOpen}
            onOpenChange={(open) => {
              setMenuOpen(open);
              if (!open) setContextAt(false);
            }}
          >
            <MenuTrigger
              aria-label={t("groups.actions", { name: group.name })}
              title={t("groups.actions", { name: group.name })}
              className={cn(
                "rounded-sm p-0.5 text-muted-foreground opacity-0 outline-none hover:bg-muted focus-visible:opacity-100 focus-visible:ring-2 focus-visible:ring-ring/50",
                "group-hover/row:opacity-100 data-popup-open:opacity-100",
                contextAt && "opacity-100",
              )}
            >
              <MoreHorizontal aria-hidden className="size-4" />
            </MenuTrigger>
            <GroupMenu
              group={group}
              busy={colorBusy}
              onAccess={() => onAccess(group)}
              onColor={(color) => onColor(group, color)}
            />
          </MenuRoot>
        )}
      </div>
      {hasChildren && expanded && (
        <ul>
          {children.map((child) => (
            <GroupRow key={child.group.id} {...props} node={child} depth={depth + 1} />
          ))}
        </ul>
      )}
    </li>
  );
});

export function GroupTree({ selection, onSelect, role, counts }: GroupTreeProps) {
  const { t } = useTranslation();
  const { tree } = useGroups();
  const rights = useRights(role);
  const manage = rights.holds("groups.edit");
  const color = useColorChange();
  const [toggled, setToggled] = useState<ReadonlySet<string>>(() => new Set());
  const [access, setAccess] = useState<TicketGroup | null>(null);
  const titleId = useId();
  // The rows' inputs keep their identity while they keep their value: a row is drawn again only when
  // its own inputs change.
  const selectedIds = useMemo(() => new Set(selection && selection !== "none" ? selection.split(",") : []), [selection]);
  const toggle = useCallback(
    (id: string) =>
      setToggled((previous) => {
        const next = new Set(previous);
        if (!next.delete(id)) next.add(id);
        return next;
      }),
    [],
  );
  const press = useCallback((id: string, add: boolean) => onSelect(nextGroupsSelection(selection, id, add)), [onSelect, selection]);
  const changeColor = useRef(color.run);
  useEffect(() => {
    changeColor.current = color.run;
  });
  const onColor = useCallback((group: TicketGroup, next: GroupColor | null) => void changeColor.current(group, next), []);

  return (
    <section aria-labelledby={titleId} className="grid gap-0.5 p-2">
      <div className="flex items-center justify-between gap-2 px-1">
        <h2 id={titleId} title={t("groups.severalHint")} className="text-xs font-medium tracking-wide text-muted-foreground uppercase">
          {t("groups.title")}
        </h2>
        {selection !== undefined && (
          <button
            type="button"
            onClick={() => onSelect(undefined)}
            className="rounded-sm px-1 text-xs text-muted-foreground underline-offset-2 outline-none hover:underline focus-visible:ring-2 focus-visible:ring-ring/50"
          >
            {t("groups.clearSelection")}
          </button>
        )}
      </div>
      <ul className="grid gap-0.5">
        <li>
          <div className={cn("flex items-center gap-0.5 rounded-md ps-1", selection === "none" && "bg-accent")}>
            <span aria-hidden className="w-4.5 shrink-0" />
            <button
              type="button"
              aria-current={selection === "none" ? "true" : undefined}
              onClick={(event) => press("none", several(event))}
              className="flex min-w-0 flex-1 items-center gap-2 rounded-md px-1 py-1.5 text-start text-sm outline-none hover:bg-muted focus-visible:ring-2 focus-visible:ring-ring/50 aria-[current=true]:font-medium"
            >
              <Folder aria-hidden className="size-4 shrink-0 text-muted-foreground" />
              <span className="truncate">{t("groups.none")}</span>
            </button>
            <CountLabel count={counts?.unsorted} />
          </div>
        </li>
        <GroupCounts.Provider value={counts?.byGroup}>
          {tree.map((node) => (
            <GroupRow
              key={node.group.id}
              node={node}
              depth={0}
              selection={selection}
              selectedIds={selectedIds}
              toggled={toggled}
              onToggle={toggle}
              onPress={press}
              manage={manage}
              colorBusy={color.pending}
              onColor={onColor}
              onAccess={setAccess}
            />
          ))}
        </GroupCounts.Provider>
      </ul>
      {access && <GroupAccessDialog group={access} onClose={() => setAccess(null)} />}
    </section>
  );
}
