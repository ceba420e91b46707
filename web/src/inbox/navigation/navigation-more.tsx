// The groups tree and the saved searches, below the views in the navigation pane.

import type { NavigationSlotProps } from "../page/inbox-page";
import type { ListParams } from "../list/params";
import { useTicketCounts } from "../list/queries";
import { SavedSearches } from "../search/saved-searches";
import { GroupTree, type GroupTreeProps } from "./group-tree";
import { selectionOf } from "./rules";

const noParams: ListParams = {};

/** The groups tree with the current list's counts: their answer redraws the tree alone. */
function CountedGroupTree({ countsParams, ...tree }: Omit<GroupTreeProps, "counts"> & { countsParams: ListParams | undefined }) {
  const counts = useTicketCounts(countsParams ?? noParams, countsParams !== undefined);
  return <GroupTree {...tree} counts={counts} />;
}

export function InboxNavigationMore({ state, me, role, onChange, savedInEffect, countsParams, onGroups }: NavigationSlotProps) {
  return (
    <>
      <CountedGroupTree selection={selectionOf(state)} onSelect={onGroups} role={role} countsParams={countsParams} />
      <SavedSearches state={state} current={savedInEffect} me={me} role={role} onChange={onChange} />
    </>
  );
}
