// Paging at the end of the list: a sentinel that loads the next page 300 px
// before the end comes into view, or a button where there are no observers.

import { useEffect, useRef, type RefObject } from "react";
import { useTranslation } from "react-i18next";
import { Button, Spinner } from "@/ui";

export interface LoadMoreProps {
  hasNext: boolean;
  failed: boolean;
  loading: boolean;
  stale: boolean;
  /** How many pages are loaded: the observer is set up anew after every page. */
  pages: number;
  scrollRoot: RefObject<HTMLElement | null>;
  onLoad: () => void;
}

/** How far before the end of the scroll area the next page is asked for. */
export const loadAhead = 300;

export function LoadMore({ hasNext, failed, loading, stale, pages, scrollRoot, onLoad }: LoadMoreProps) {
  const { t } = useTranslation();
  const sentinel = useRef<HTMLDivElement>(null);
  const observers = typeof IntersectionObserver === "function";
  const armed = hasNext && !failed && !loading && !stale;
  const load = useRef(onLoad);
  useEffect(() => {
    load.current = onLoad;
  }, [onLoad]);

  useEffect(() => {
    const target = sentinel.current;
    if (!observers || !armed || !target) return;
    // A fresh observer reports the sentinel's current state at once, so a page
    // that leaves the end still in view asks for the next one without a scroll.
    const observer = new IntersectionObserver(
      (entries) => {
        if (entries.some((entry) => entry.isIntersecting)) load.current();
      },
      { root: scrollRoot.current, rootMargin: `0px 0px ${loadAhead}px 0px` },
    );
    observer.observe(target);
    return () => observer.disconnect();
  }, [observers, armed, pages, scrollRoot]);

  if (!hasNext || failed) return null;
  if (observers) {
    return (
      <div ref={sentinel} className="flex min-h-10 items-center justify-center gap-2 py-3 text-sm text-muted-foreground">
        {loading && (
          <>
            <Spinner />
            <span>{t("inbox.loadingMore")}</span>
          </>
        )}
      </div>
    );
  }
  return (
    <div className="flex justify-center py-3">
      <Button variant="outline" size="sm" disabled={loading || stale} onClick={onLoad}>
        {t("inbox.loadMore")}
      </Button>
    </div>
  );
}
