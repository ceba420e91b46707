// Putting a piece of text into a text area's value in place of its selection.

export interface TextInsertion {
  value: string;
  /** Where the caret goes: just after the inserted piece. */
  caret: number;
}

/**
 * `piece` in place of the selection from `start` to `end` (the caret when equal). Positions out of
 * range are clamped and a reversed selection is put in order, as a text area reports them.
 */
export function insertAtSelection(value: string, start: number, end: number, piece: string): TextInsertion {
  const clamp = (at: number) => (Number.isFinite(at) ? Math.min(Math.max(Math.trunc(at), 0), value.length) : value.length);
  const from = Math.min(clamp(start), clamp(end));
  const to = Math.max(clamp(start), clamp(end));
  return { value: value.slice(0, from) + piece + value.slice(to), caret: from + piece.length };
}
