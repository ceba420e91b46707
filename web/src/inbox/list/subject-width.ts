// Whether the rows' subject cells are narrow, measured on one row for the whole list.

import { useLayoutEffect, type RefObject } from "react";
import { narrowSubjectRem, subjectNarrowAttribute } from "./ticket-row";

/**
 * Keeps `subjectNarrowAttribute` on the scroll area while the subject cell of its first row is
 * narrower than `narrowSubjectRem`. Every row's subject cell is as wide as the first one (same
 * columns, same marks), so one observer replaces a size container in every row. `rowsKey` names
 * what changes the first row or the columns (its ticket, the check boxes), so that a new first row
 * is observed.
 */
export function useNarrowSubjects(scrollRef: RefObject<HTMLElement | null>, rowsKey: string): void {
  useLayoutEffect(() => {
    const area = scrollRef.current;
    if (!area || typeof ResizeObserver === "undefined") return;
    const measure = () => {
      const cell = area.querySelector<HTMLElement>("[data-subject-cell]");
      if (!cell) return;
      const rem = Number.parseFloat(getComputedStyle(document.documentElement).fontSize) || 16;
      area.toggleAttribute(subjectNarrowAttribute, cell.getBoundingClientRect().width < narrowSubjectRem * rem);
    };
    const observer = new ResizeObserver(measure);
    observer.observe(area);
    const cell = area.querySelector<HTMLElement>("[data-subject-cell]");
    if (cell) observer.observe(cell);
    return () => observer.disconnect();
  }, [scrollRef, rowsKey]);
}
