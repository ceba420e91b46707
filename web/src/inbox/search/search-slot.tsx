// The search box as the list's header places it: the inbox state in, the complete new search out.

import { useCallback, useMemo } from "react";
import type { SearchSlotProps } from "../page/inbox-page";
import { boxFiltersOf, type BoxFilters } from "./filters";
import { SearchBox } from "./search-box";

export function InboxSearchBox({ state, me, onSearch }: SearchSlotProps) {
  const filters = useMemo(() => boxFiltersOf(state), [state]);
  const { saved, newsletters, sent } = state;
  // The list's newsletters and sent flags stay; so does the saved search, which stops being in effect on its own.
  const onChange = useCallback((next: BoxFilters) => onSearch({ ...next, saved, newsletters, sent }), [onSearch, saved, newsletters, sent]);
  return <SearchBox filters={filters} me={me} onChange={onChange} />;
}
