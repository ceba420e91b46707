// The groups tree and the saved searches, below the views in the navigation pane.

import type { NavigationSlotProps } from "../page/inbox-page";
import { SavedSearches } from "../search/saved-searches";
import { GroupTree } from "./group-tree";
import { selectionOf } from "./rules";

export function InboxNavigationMore({ state, me, role, onChange, savedInEffect, counts, onGroups }: NavigationSlotProps) {
  return (
    <>
      <GroupTree selection={selectionOf(state)} onSelect={onGroups} role={role} counts={counts} />
      <SavedSearches state={state} current={savedInEffect} me={me} role={role} onChange={onChange} />
    </>
  );
}
