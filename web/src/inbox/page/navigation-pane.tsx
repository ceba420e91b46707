// The left pane: the saved views. The trees of groups and saved searches
// join it with their own screens.

import { ChevronDown, Filter } from "lucide-react";
import { useId, useState, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { cn } from "@/ui";
import { viewName, type SavedView, type ViewNode } from "../data/views";

export interface NavigationPaneProps {
  tree: readonly ViewNode[];
  selected: string | undefined;
  onOpen: (view: SavedView) => void;
  /** The groups tree and saved searches, below the views; folded on narrow windows. */
  more?: ReactNode;
  narrow?: boolean;
}

function flat(nodes: readonly ViewNode[], depth = 0, out: Array<{ view: SavedView; depth: number }> = []) {
  for (const node of nodes) {
    out.push({ view: node.view, depth });
    flat(node.children, depth + 1, out);
  }
  return out;
}

function Views({ tree, selected, onOpen }: Pick<NavigationPaneProps, "tree" | "selected" | "onOpen">) {
  const { t } = useTranslation();
  return (
    <nav aria-label={t("inbox.views")} className="grid gap-0.5 p-2">
      {flat(tree).map(({ view, depth }) => (
        <button
          key={view.id}
          type="button"
          aria-current={view.id === selected ? "page" : undefined}
          onClick={() => onOpen(view)}
          style={{ paddingInlineStart: depth * 12 + 4 }}
          className={cn(
            "flex items-center gap-2 rounded-md py-1.5 pe-2 text-start text-sm outline-none hover:bg-muted",
            "focus-visible:ring-2 focus-visible:ring-ring/50 aria-[current=page]:bg-accent aria-[current=page]:font-medium",
          )}
        >
          <Filter aria-hidden className="size-4 shrink-0 text-muted-foreground" />
          <span className="truncate">{viewName(view, t)}</span>
        </button>
      ))}
    </nav>
  );
}

export function NavigationPane({ tree, selected, onOpen, more, narrow = false }: NavigationPaneProps) {
  const { t } = useTranslation();
  const [unfolded, setUnfolded] = useState(false);
  const region = useId();
  return (
    <>
      <Views tree={tree} selected={selected} onOpen={onOpen} />
      {more !== undefined &&
        (narrow ? (
          <>
            <button
              type="button"
              aria-expanded={unfolded}
              aria-controls={region}
              onClick={() => setUnfolded((value) => !value)}
              className="mx-2 mb-2 flex items-center gap-2 rounded-md px-2 py-1.5 text-sm text-muted-foreground outline-none hover:bg-muted focus-visible:ring-2 focus-visible:ring-ring/50"
            >
              <ChevronDown aria-hidden className={cn("size-4 transition-transform", unfolded && "rotate-180")} />
              {t("inbox.moreNavigation")}
            </button>
            <div id={region} hidden={!unfolded}>
              {more}
            </div>
          </>
        ) : (
          more
        ))}
    </>
  );
}
