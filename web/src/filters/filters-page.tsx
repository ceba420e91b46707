// The filters settings page: the tree of filters on the left (menu moves, drag and drop, delete) and
// the editor of the chosen filter on the right.

import { useQueryClient } from "@tanstack/react-query";
import { Filter, GripVertical, MoreHorizontal } from "lucide-react";
import { useId, useMemo, useState, type DragEvent } from "react";
import { useTranslation } from "react-i18next";
import { MenuContent, MenuItem, MenuRoot, MenuSeparator, MenuTrigger } from "@/app-shell/menu";
import { toast } from "@/app-shell/toast";
import { useViews, viewName } from "@/inbox";
import type { ViewNode } from "@/inbox/data/views";
import { viewIconName, viewIcons } from "@/inbox/navigation/view-tree";
import { deleteTicketFiltersByFilter, getTicketFilters, postTicketFiltersByFilterMove, randomUuid } from "@/public";
import { Button, Spinner, cn } from "@/ui";
import { FilterEditor, type FilterRecord } from "./filter-editor";
import { dropMarkAt, dropMove, menuMove, type DropMark, type MoveCommand, type MoveTarget } from "./tree-moves";

type Editing = { kind: "none" } | { kind: "new" } | { kind: "filter"; id: string };

interface Row {
  filter: FilterRecord;
  depth: number;
}

/** The tree depth first, each filter with its depth. */
function depthFirst(tree: readonly ViewNode[]): Row[] {
  const out: Row[] = [];
  const walk = (nodes: readonly ViewNode[], depth: number) => {
    for (const node of nodes) {
      out.push({ filter: node.view as FilterRecord, depth });
      walk(node.children, depth + 1);
    }
  };
  walk(tree, 0);
  return out;
}

const commands: { command: MoveCommand; key: string }[] = [
  { command: "up", key: "filters.moveUp" },
  { command: "down", key: "filters.moveDown" },
  { command: "in", key: "filters.moveIn" },
  { command: "out", key: "filters.moveOut" },
];

export interface FilterTreeProps {
  rows: readonly Row[];
  all: readonly FilterRecord[];
  selected: string | undefined;
  onSelect: (id: string) => void;
  onNew: () => void;
  onMove: (filter: FilterRecord, target: MoveTarget) => void;
  onDelete: (filter: FilterRecord) => void;
}

export function FilterTree({ rows, all, selected, onSelect, onNew, onMove, onDelete }: FilterTreeProps) {
  const { t } = useTranslation();
  const [dragged, setDragged] = useState<string | null>(null);
  const [mark, setMark] = useState<{ id: string; mark: DropMark } | null>(null);
  const end = () => {
    setDragged(null);
    setMark(null);
  };
  const over = (event: DragEvent<HTMLLIElement>, id: string) => {
    if (dragged === null) return;
    event.preventDefault();
    const box = event.currentTarget.getBoundingClientRect();
    const next = dropMarkAt(event.clientY, box.top, box.height);
    if (mark?.id !== id || mark.mark !== next) setMark({ id, mark: next });
  };
  const drop = (event: DragEvent<HTMLLIElement>, id: string) => {
    event.preventDefault();
    const box = event.currentTarget.getBoundingClientRect();
    const from = dragged;
    end();
    if (from === null) return;
    const target = dropMove(all, from, id, dropMarkAt(event.clientY, box.top, box.height));
    const filter = all.find((item) => item.id === from);
    if (target && filter) onMove(filter, target);
  };

  return (
    <div className="grid content-start gap-2">
      <div>
        <Button variant="outline" onClick={onNew}>
          {t("filters.new")}
        </Button>
      </div>
      <ul aria-label={t("filters.title")} className="grid gap-0.5">
        {rows.map(({ filter, depth }) => {
          const name = viewName(filter, t);
          const Icon = viewIcons[viewIconName(filter)] ?? Filter;
          const marked = mark?.id === filter.id ? mark.mark : undefined;
          return (
            <li
              key={filter.id}
              data-filter={filter.id}
              data-drop={marked}
              onDragOver={(event) => over(event, filter.id)}
              onDragLeave={() => setMark((m) => (m?.id === filter.id ? null : m))}
              onDrop={(event) => drop(event, filter.id)}
              style={{ paddingInlineStart: depth * 16 + 4 }}
              className={cn(
                "relative flex items-center gap-1 rounded-md pe-1",
                marked === "into" && "bg-accent",
                marked === "before" && "before:absolute before:inset-x-0 before:-top-px before:h-0.5 before:bg-primary",
              )}
            >
              <span
                draggable
                data-drag-handle
                onDragStart={(event) => {
                  event.dataTransfer.effectAllowed = "move";
                  event.dataTransfer.setData("text/plain", filter.id);
                  setDragged(filter.id);
                }}
                onDragEnd={end}
                className="cursor-grab p-1 text-muted-foreground"
              >
                <GripVertical aria-hidden className="size-4" />
              </span>
              <button
                type="button"
                aria-current={selected === filter.id ? "true" : undefined}
                onClick={() => onSelect(filter.id)}
                className={cn(
                  "flex min-w-0 flex-1 items-center gap-2 rounded-md px-2 py-1.5 text-start text-sm outline-none hover:bg-muted",
                  "focus-visible:ring-[3px] focus-visible:ring-ring/50 aria-[current=true]:bg-accent aria-[current=true]:font-medium",
                )}
              >
                <Icon aria-hidden className="size-4 shrink-0" />
                <span className="truncate">{name}</span>
              </button>
              <MenuRoot>
                <MenuTrigger
                  aria-label={t("filters.actions", { name })}
                  title={t("filters.actions", { name })}
                  className="rounded-md p-1 text-muted-foreground outline-none hover:bg-muted focus-visible:ring-[3px] focus-visible:ring-ring/50"
                >
                  <MoreHorizontal aria-hidden className="size-4" />
                </MenuTrigger>
                <MenuContent>
                  {commands.map(({ command, key }) => (
                    <MenuItem
                      key={command}
                      onClick={() => {
                        const target = menuMove(all, filter.id, command);
                        if (target) onMove(filter, target);
                      }}
                    >
                      {t(key, { name })}
                    </MenuItem>
                  ))}
                  <MenuSeparator />
                  <MenuItem className="text-destructive-text" onClick={() => onDelete(filter)}>
                    {t("filters.delete", { name })}
                  </MenuItem>
                </MenuContent>
              </MenuRoot>
            </li>
          );
        })}
      </ul>
    </div>
  );
}

function DeleteFilter({ filter, onDone }: { filter: FilterRecord; onDone: (deleted: boolean) => void }) {
  const { t } = useTranslation();
  const client = useQueryClient();
  const remove = deleteTicketFiltersByFilter.useMutation({ meta: { toastHandled: true } });
  const titleId = useId();
  const run = async () => {
    try {
      await remove.mutateAsync({ id: filter.id, init: { headers: { "If-Match": `"${filter.version}"`, "Idempotency-Key": randomUuid() } } });
    } catch {
      toast.error(t("filters.failed"));
      return;
    }
    toast.success(t("filters.deleted"));
    await client.invalidateQueries({ queryKey: getTicketFilters.queryKey() });
    onDone(true);
  };
  return (
    <div role="alertdialog" aria-labelledby={titleId} className="grid gap-2 rounded-md border border-destructive/30 bg-destructive/5 p-3">
      <h3 id={titleId} className="text-sm font-medium">
        {t("filters.confirmTitle")}
      </h3>
      <p className="text-sm">{t("filters.confirm", { name: viewName(filter, t) })}</p>
      <div className="flex gap-2">
        <Button size="sm" variant="destructive" disabled={remove.isPending} onClick={() => void run()}>
          {t("filters.deleteConfirm")}
        </Button>
        <Button size="sm" variant="outline" autoFocus onClick={() => onDone(false)}>
          {t("groups.cancel")}
        </Button>
      </div>
    </div>
  );
}

export function FiltersPage() {
  const { t } = useTranslation();
  const client = useQueryClient();
  const filters = useViews();
  const all = filters.list as readonly FilterRecord[];
  const rows = useMemo(() => depthFirst(filters.tree), [filters.tree]);
  const [editing, setEditing] = useState<Editing>({ kind: "none" });
  const [deleting, setDeleting] = useState<FilterRecord | null>(null);
  const move = postTicketFiltersByFilterMove.useMutation({ meta: { toastHandled: true } });
  const refresh = () => client.invalidateQueries({ queryKey: getTicketFilters.queryKey() });

  const onMove = async (filter: FilterRecord, target: MoveTarget) => {
    try {
      await move.mutateAsync({
        id: filter.id,
        data: { parent_id: target.parent_id, index: target.index },
        init: { headers: { "If-Match": `"${filter.version}"`, "Idempotency-Key": randomUuid() } },
      });
    } catch {
      toast.error(t("filters.moveFailed"));
    }
    await refresh();
  };

  const current = editing.kind === "filter" ? all.find((item) => item.id === editing.id) : undefined;

  return (
    <div className="grid gap-4 p-6">
      <div className="grid gap-1">
        <h1 className="text-xl font-semibold">{t("filters.title")}</h1>
        <p className="max-w-3xl text-sm text-muted-foreground">{t("filters.subtitle")}</p>
      </div>
      <div className="grid gap-6 lg:grid-cols-[20rem_1fr]">
        <div className="grid content-start gap-3">
          {deleting && (
            <DeleteFilter
              filter={deleting}
              onDone={(deleted) => {
                if (deleted && editing.kind === "filter" && editing.id === deleting.id) setEditing({ kind: "none" });
                setDeleting(null);
              }}
            />
          )}
          {filters.isPending ? (
            <Spinner />
          ) : (
            <FilterTree
              rows={rows}
              all={all}
              selected={editing.kind === "filter" ? editing.id : undefined}
              onSelect={(id) => setEditing({ kind: "filter", id })}
              onNew={() => setEditing({ kind: "new" })}
              onMove={(filter, target) => void onMove(filter, target)}
              onDelete={setDeleting}
            />
          )}
        </div>
        <div className="min-w-0">
          {editing.kind === "new" ? (
            <FilterEditor key="new" filter={null} all={all} onClose={() => setEditing({ kind: "none" })} />
          ) : current ? (
            <FilterEditor key={current.id} filter={current} all={all} onClose={() => setEditing({ kind: "none" })} />
          ) : (
            <p className="text-sm text-muted-foreground">{t("filters.pick")}</p>
          )}
        </div>
      </div>
    </div>
  );
}
