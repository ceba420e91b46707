// The left pane: the saved views, then the groups tree and saved searches
// (folded behind a button on narrow windows).

import { ChevronDown } from "lucide-react";
import { useId, useState, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { cn } from "@/ui";
import type { SavedView, ViewNode } from "../data/views";
import { ViewTree } from "../navigation/view-tree";

export interface NavigationPaneProps {
  tree: readonly ViewNode[];
  selected: string | undefined;
  onOpen: (view: SavedView) => void;
  /** The groups tree and saved searches, below the views; folded on narrow windows. */
  more?: ReactNode;
  narrow?: boolean;
}

export function NavigationPane({ tree, selected, onOpen, more, narrow = false }: NavigationPaneProps) {
  const { t } = useTranslation();
  const [unfolded, setUnfolded] = useState(false);
  const region = useId();
  return (
    <>
      <ViewTree tree={tree} selected={selected} onSelect={onOpen} />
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
