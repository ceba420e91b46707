/** A moment as a Date or an ISO text. A bare calendar date ("2024-03-31") means that day's local midnight. */
export type DateInput = Date | string;

const calendarDate = /^(\d{4})-(\d{2})-(\d{2})$/;
const dayMs = 86_400_000;

function toDate(value: DateInput): Date {
  if (value instanceof Date) return value;
  const parts = calendarDate.exec(value);
  if (parts) {
    const [year, month, day] = [Number(parts[1]), Number(parts[2]) - 1, Number(parts[3])];
    const date = new Date(year, month, day);
    // Refuse dates that do not exist instead of rolling them over into the next month.
    return date.getFullYear() === year && date.getMonth() === month && date.getDate() === day ? date : new Date(NaN);
  }
  return new Date(value);
}

const valid = (date: Date) => !Number.isNaN(date.getTime());

function format(date: Date, language: string, options: Intl.DateTimeFormatOptions): string {
  return new Intl.DateTimeFormat(language, options).format(date);
}

function localMidnight(date: Date): Date {
  return new Date(date.getFullYear(), date.getMonth(), date.getDate());
}

function sameDay(a: Date, b: Date): boolean {
  return a.getFullYear() === b.getFullYear() && a.getMonth() === b.getMonth() && a.getDate() === b.getDate();
}

function capitalise(text: string, language: string): string {
  const first = text.codePointAt(0);
  if (first === undefined) return text;
  const head = String.fromCodePoint(first);
  return head.toLocaleUpperCase(language) + text.slice(head.length);
}

const time: Intl.DateTimeFormatOptions = { hour: "2-digit", minute: "2-digit" };

/** Today: the time; this year: day and short month; otherwise day, short month and year. */
export function formatShortDate(value: DateInput, language: string, now: Date = new Date()): string {
  const date = toDate(value);
  if (!valid(date)) return "";
  if (sameDay(date, now)) return format(date, language, time);
  if (date.getFullYear() === now.getFullYear()) return format(date, language, { day: "numeric", month: "short" });
  return format(date, language, { day: "numeric", month: "short", year: "numeric" });
}

/** Medium date with short time. */
export function formatDateTime(value: DateInput, language: string): string {
  const date = toDate(value);
  return valid(date) ? format(date, language, { dateStyle: "medium", timeStyle: "short" }) : "";
}

/** Day, the month's full name and year. */
export function formatLongDate(value: DateInput, language: string): string {
  const date = toDate(value);
  return valid(date) ? format(date, language, { day: "numeric", month: "long", year: "numeric" }) : "";
}

/** Two-digit day and month, full year, two-digit hour and minute. */
export function formatNumericDateTime(value: DateInput, language: string): string {
  const date = toDate(value);
  if (!valid(date)) return "";
  return format(date, language, { day: "2-digit", month: "2-digit", year: "numeric", ...time });
}

/** The month's full name (in Russian the nominative, as a title), a space and the year. */
export function formatMonthTitle(value: DateInput, language: string): string {
  const date = toDate(value);
  if (!valid(date)) return "";
  // The month on its own is the stand-alone (nominative) form.
  return `${capitalise(format(date, language, { month: "long" }), language)} ${date.getFullYear()}`;
}

/** "YYYY-MM" of the local date. */
export function monthKey(value: DateInput): string {
  const date = toDate(value);
  if (!valid(date)) return "";
  return `${String(date.getFullYear()).padStart(4, "0")}-${String(date.getMonth() + 1).padStart(2, "0")}`;
}

/**
 * By whole calendar days before now (rounded, so 23- and 25-hour days count as one): the time
 * today, the word for yesterday, otherwise day and month with the year when it is not this year.
 */
export function formatListDate(value: DateInput, language: string, now: Date = new Date()): string {
  const date = toDate(value);
  if (!valid(date)) return "";
  const days = Math.round((localMidnight(now).getTime() - localMidnight(date).getTime()) / dayMs);
  if (days === 0) return format(date, language, time);
  if (days === 1) {
    const yesterday = new Intl.RelativeTimeFormat(language, { numeric: "auto" }).format(-1, "day");
    return capitalise(yesterday, language);
  }
  const options: Intl.DateTimeFormatOptions = { day: "2-digit", month: "2-digit" };
  if (date.getFullYear() !== now.getFullYear()) options.year = "numeric";
  return format(date, language, options);
}

/** Now, minutes ago, hours ago, and from a day on the list date. */
export function formatAgo(value: DateInput, language: string, now: Date = new Date()): string {
  const date = toDate(value);
  if (!valid(date)) return "";
  const minutes = Math.floor((now.getTime() - date.getTime()) / 60_000);
  if (minutes >= 1440) return formatListDate(date, language, now);
  if (minutes < 1) return new Intl.RelativeTimeFormat(language, { numeric: "auto" }).format(0, "second");
  const relative = new Intl.RelativeTimeFormat(language, { numeric: "always" });
  if (minutes < 60) return relative.format(-minutes, "minute");
  return relative.format(-Math.floor(minutes / 60), "hour");
}
