// The pure rules of the navigation pane: groups selections, colours and the colour grid's keys.

import { groupColors, type GroupColor } from "../data/groups";

/** The most groups that pressing with Ctrl/Cmd gathers into one selection. */
export const maxSelectedGroups = 200;

/** A groups selection: "none" (tickets without a group), group ids joined by commas, or nothing. */
export type GroupsSelection = string | undefined;

function idsOf(selection: GroupsSelection): string[] {
  return selection === undefined || selection === "none" ? [] : selection.split(",").filter((id) => id !== "");
}

/** The selection after a press on a group (or on "none"); `several` adds or removes instead of replacing. */
export function nextGroupsSelection(current: GroupsSelection, id: string, several: boolean): GroupsSelection {
  if (!several) return id;
  if (id === "none") return current === "none" ? undefined : "none";
  const ids = idsOf(current);
  if (ids.includes(id)) {
    const rest = ids.filter((entry) => entry !== id);
    return rest.length > 0 ? rest.join(",") : undefined;
  }
  if (ids.length >= maxSelectedGroups) return current;
  return [...ids, id].join(",");
}

/** The selection without one id (nothing when none is left). */
export function removeFromGroupsSelection(current: GroupsSelection, id: string): GroupsSelection {
  if (current === undefined) return undefined;
  if (current === "none") return id === "none" ? undefined : current;
  const rest = idsOf(current).filter((entry) => entry !== id);
  return rest.length > 0 ? rest.join(",") : undefined;
}

/** The selection that the state's group and groups make. */
export function selectionOf(state: { group?: string; groups?: string }): GroupsSelection {
  if (state.group === "none") return "none";
  return state.groups || undefined;
}

/** A known colour name, else nothing (automatic): only these reach a style. */
export function knownColor(color: unknown): GroupColor | undefined {
  return (groupColors as readonly unknown[]).includes(color) ? (color as GroupColor) : undefined;
}

/** The style class of a group's colour; none for automatic or an unknown name. */
export function groupColorClass(color: unknown): string | undefined {
  const known = knownColor(color);
  return known ? `group-color-${known}` : undefined;
}

export const swatchColumns = 5;

/** The swatch an arrow key moves to in the grid of colours (wrapping around); undefined for other keys. */
export function swatchAfterKey(index: number, key: string, count = groupColors.length): number | undefined {
  const step = { ArrowRight: 1, ArrowLeft: -1, ArrowDown: swatchColumns, ArrowUp: -swatchColumns }[key];
  if (step === undefined) return undefined;
  return (((index + step) % count) + count) % count;
}
