// Which ticket to open when the open one leaves the list.

interface Row {
  id: string;
}

/** The row after the open one, nothing at the end (or when it is not among the rows). */
export function nextTicket(rows: readonly Row[], id: string): string | undefined {
  const index = rows.findIndex((row) => row.id === id);
  return index < 0 ? undefined : rows[index + 1]?.id;
}

/** The row after the open one, else the one before it, else nothing. */
export function neighbourTicket(rows: readonly Row[], id: string): string | undefined {
  const index = rows.findIndex((row) => row.id === id);
  if (index < 0) return undefined;
  return rows[index + 1]?.id ?? rows[index - 1]?.id;
}
