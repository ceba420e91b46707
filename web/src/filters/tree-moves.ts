// Where a filter goes in the tree: the menu's move commands and drag and drop, as a new parent and the
// index among the new siblings (counted without the moved filter).

export interface TreeItem {
  id: string;
  parent_id: string | null;
  position: number;
}

export interface MoveTarget {
  parent_id: string | null;
  index: number;
}

export type MoveCommand = "up" | "down" | "in" | "out";
export type DropMark = "into" | "before";

/** The children of a parent sorted by position (equal positions keep the list's order). */
export function siblingsOf<T extends TreeItem>(items: readonly T[], parent: string | null): T[] {
  return items.filter((item) => item.parent_id === parent).sort((a, b) => a.position - b.position);
}

/** The id and the ids of everything below it. */
export function withDescendants(items: readonly TreeItem[], id: string): Set<string> {
  const out = new Set([id]);
  for (let grown = true; grown; ) {
    grown = false;
    for (const item of items) {
      if (item.parent_id !== null && out.has(item.parent_id) && !out.has(item.id)) {
        out.add(item.id);
        grown = true;
      }
    }
  }
  return out;
}

/** The target of a menu command, or undefined when the command has none. */
export function menuMove(items: readonly TreeItem[], id: string, command: MoveCommand): MoveTarget | undefined {
  const item = items.find((entry) => entry.id === id);
  if (!item) return undefined;
  const siblings = siblingsOf(items, item.parent_id);
  const index = siblings.findIndex((entry) => entry.id === id);
  switch (command) {
    case "up":
      return index > 0 ? { parent_id: item.parent_id, index: index - 1 } : undefined;
    case "down":
      return index < siblings.length - 1 ? { parent_id: item.parent_id, index: index + 1 } : undefined;
    case "in": {
      const above = siblings[index - 1];
      return above ? { parent_id: above.id, index: siblingsOf(items, above.id).length } : undefined;
    }
    case "out": {
      const parent = items.find((entry) => entry.id === item.parent_id);
      if (!parent) return undefined;
      const place = siblingsOf(items, parent.parent_id).findIndex((entry) => entry.id === parent.id);
      return { parent_id: parent.parent_id, index: place + 1 };
    }
  }
}

/** The target of a drop of `dragged` on `target`, or undefined for a drop on itself or below itself. */
export function dropMove(items: readonly TreeItem[], dragged: string, target: string, mark: DropMark): MoveTarget | undefined {
  if (withDescendants(items, dragged).has(target)) return undefined;
  const onto = items.find((entry) => entry.id === target);
  if (!onto) return undefined;
  if (mark === "into") {
    return { parent_id: onto.id, index: siblingsOf(items, onto.id).filter((entry) => entry.id !== dragged).length };
  }
  const siblings = siblingsOf(items, onto.parent_id).filter((entry) => entry.id !== dragged);
  return { parent_id: onto.parent_id, index: siblings.findIndex((entry) => entry.id === onto.id) };
}

/** The drop mark of a pointer over a row: the lower half is "into", the upper half "before". */
export function dropMarkAt(pointerY: number, rowTop: number, rowHeight: number): DropMark {
  return pointerY - rowTop >= rowHeight / 2 ? "into" : "before";
}
