// Formatters of the list, made once per language and kept: a list of
// thousands of rows must not build a formatter per cell.

const cache = new Map<string, Intl.DateTimeFormat | Intl.NumberFormat | Intl.RelativeTimeFormat>();

function cached<T extends Intl.DateTimeFormat | Intl.NumberFormat | Intl.RelativeTimeFormat>(key: string, make: () => T): T {
  let found = cache.get(key);
  if (!found) {
    found = make();
    cache.set(key, found);
  }
  return found as T;
}

const dateTime = (language: string, name: string, options: Intl.DateTimeFormatOptions) =>
  cached(`dt:${name}:${language}`, () => new Intl.DateTimeFormat(language, options));

type Unit = "day" | "hour" | "minute";

function unitFormat(language: string, unit: Unit): Intl.NumberFormat {
  return cached(`unit:${unit}:${language}`, () => new Intl.NumberFormat(language, { style: "unit", unit, unitDisplay: "short" }));
}

export function numberFormat(language: string): Intl.NumberFormat {
  return cached(`n:${language}`, () => new Intl.NumberFormat(language));
}

function parts(minutes: number, withDays: boolean): Array<[Unit, number]> {
  const whole = Math.max(0, Math.trunc(minutes));
  const days = withDays ? Math.floor(whole / 1440) : 0;
  const rest = withDays ? whole % 1440 : whole;
  return [
    ["day", days],
    ["hour", Math.floor(rest / 60)],
    ["minute", rest % 60],
  ];
}

function joined(list: Array<[Unit, number]>, language: string): string {
  const shown = list.filter(([, value]) => value > 0);
  if (shown.length === 0) return unitFormat(language, "minute").format(0);
  return shown.map(([unit, value]) => unitFormat(language, unit).format(value)).join(" ");
}

/** Days, hours and minutes in the language's short units, leaving out parts that are zero. */
export function formatSlaDuration(minutes: number, language: string): string {
  return joined(parts(minutes, true), language);
}

/** Hours and minutes only (for durations without days). */
export function formatHoursMinutes(minutes: number, language: string): string {
  return joined(parts(minutes, false), language);
}

/** Medium date and short time. */
export function formatMediumDateTime(at: number, language: string): string {
  return dateTime(language, "medium", { dateStyle: "medium", timeStyle: "short" }).format(at);
}

/** The local date and time (titles). */
export function formatLocalDateTime(at: number, language: string): string {
  return dateTime(language, "local", { dateStyle: "short", timeStyle: "short" }).format(at);
}

/** Two-digit day and month, four-digit year, hour and minute. */
export function formatFullDate(at: number, language: string): string {
  return dateTime(language, "full", { day: "2-digit", month: "2-digit", year: "numeric", hour: "2-digit", minute: "2-digit" }).format(at);
}

function capitalised(text: string, language: string): string {
  const first = text.codePointAt(0);
  if (first === undefined) return text;
  const head = String.fromCodePoint(first);
  return head.toLocaleUpperCase(language) + text.slice(head.length);
}

function localMidnight(at: Date): number {
  return new Date(at.getFullYear(), at.getMonth(), at.getDate()).getTime();
}

/**
 * The short relative form: now, minutes and hours ago under a day; from a day
 * on the time today, the word for yesterday, else day and month (and the year
 * when it is not this one).
 */
export function formatRelative(at: number, language: string, now: number): string {
  const relative = cached(`rel:${language}`, () => new Intl.RelativeTimeFormat(language, { numeric: "auto" }));
  const minutes = Math.floor((now - at) / 60_000);
  if (minutes < 1) return relative.format(0, "second");
  if (minutes < 60) return relative.format(-minutes, "minute");
  if (minutes < 1440) return relative.format(-Math.floor(minutes / 60), "hour");
  const date = new Date(at);
  const today = new Date(now);
  const days = Math.round((localMidnight(today) - localMidnight(date)) / 86_400_000);
  if (days === 0) return dateTime(language, "time", { hour: "2-digit", minute: "2-digit" }).format(at);
  if (days === 1) return capitalised(relative.format(-1, "day"), language);
  if (date.getFullYear() !== today.getFullYear()) {
    return dateTime(language, "dmy", { day: "2-digit", month: "2-digit", year: "numeric" }).format(at);
  }
  return dateTime(language, "dm", { day: "2-digit", month: "2-digit" }).format(at);
}

/** The month's full name with a capital letter, a space and the year. */
export function formatMonthHeading(at: number, language: string): string {
  const date = new Date(at);
  return `${capitalised(dateTime(language, "month", { month: "long" }).format(at), language)} ${date.getFullYear()}`;
}

/** "YYYY-MM" of the local date. */
export function monthOf(at: number): string {
  const date = new Date(at);
  return `${date.getFullYear()}-${date.getMonth() + 1}`;
}

/**
 * The rows that open a new month under the given order: with order updated
 * (or none), every row whose local month differs from that of the row before
 * with a date; the first dated row always. Answers the heading's instant per row index.
 */
export function monthHeadings(updatedAt: ReadonlyArray<string | null | undefined>, order: string | undefined): Map<number, number> {
  const headings = new Map<number, number>();
  if (order !== undefined && order !== "updated") return headings;
  let last: string | undefined;
  updatedAt.forEach((text, index) => {
    if (!text) return;
    const at = Date.parse(text);
    if (Number.isNaN(at)) return;
    const month = monthOf(at);
    if (month !== last) headings.set(index, at);
    last = month;
  });
  return headings;
}

const sizeUnits = ["B", "KB", "MB", "GB"] as const;
const russianSizeUnits = ["Б", "КБ", "МБ", "ГБ"] as const;

/** A byte count as the kit writes it (binary units up to GB), from cached number formats. */
export function formatBytes(bytes: number, language: string): string {
  let value = bytes;
  let unit = 0;
  while (Math.abs(value) >= 1024 && unit < sizeUnits.length - 1) {
    value /= 1024;
    unit += 1;
  }
  const digits = unit === 0 || Math.abs(value) >= 10 ? 0 : 1;
  const number = cached(`size:${digits}:${language}`, () => new Intl.NumberFormat(language, { maximumFractionDigits: digits }));
  const names = language.toLowerCase().startsWith("ru") ? russianSizeUnits : sizeUnits;
  return `${number.format(value)} ${names[unit]}`;
}

/**
 * Makes the list's formatters for a language ahead of its first rows (making one costs far more
 * than using it), while the list is still on its way.
 */
export function prepareFormats(language: string): void {
  const now = Date.now();
  formatMediumDateTime(now, language);
  formatLocalDateTime(now, language);
  formatFullDate(now, language);
  formatMonthHeading(now, language);
  formatSlaDuration(61, language);
  formatSlaDuration(1441, language);
  formatBytes(1, language);
  formatBytes(2048, language);
  formatBytes(20_480, language);
  numberFormat(language);
  for (const ago of [0, 120_000, 7_200_000, 3 * 86_400_000, 400 * 86_400_000]) formatRelative(now - ago, language, now);
}
