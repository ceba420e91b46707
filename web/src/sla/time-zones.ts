// Time-zone options: the zones the browser knows, each labelled with its offset from UTC now.

export interface TimeZoneOption {
  value: string;
  label: string;
}

export interface TimeZoneOptions {
  options: TimeZoneOption[];
  /** The fallback list is in use: the browser cannot list its zones. */
  manual: boolean;
}

/** The zones offered when the browser cannot list its own. */
export const fallbackTimeZones: readonly string[] = [
  "UTC",
  "Europe/Berlin",
  "Europe/London",
  "Europe/Paris",
  "Europe/Istanbul",
  "Europe/Kyiv",
  "Asia/Almaty",
  "Asia/Dubai",
  "Asia/Tokyo",
  "America/New_York",
  "America/Chicago",
  "America/Los_Angeles",
  "Australia/Sydney",
];

const minute = 60_000;

function two(value: number): string {
  return String(value).padStart(2, "0");
}

/** The zone's offset from UTC at `instant`, in whole minutes; undefined when the zone cannot be formatted. */
export function offsetMinutes(zone: string, instant: number): number | undefined {
  try {
    const format = new Intl.DateTimeFormat("en-US", {
      timeZone: zone,
      hourCycle: "h23",
      year: "numeric",
      month: "2-digit",
      day: "2-digit",
      hour: "2-digit",
      minute: "2-digit",
    });
    const parts = Object.fromEntries(format.formatToParts(new Date(instant)).map((part) => [part.type, part.value]));
    const wall = Date.UTC(
      Number(parts.year),
      Number(parts.month) - 1,
      Number(parts.day),
      Number(parts.hour),
      Number(parts.minute),
    );
    const cut = Math.floor(instant / minute) * minute;
    const offset = Math.round((wall - cut) / minute);
    return Number.isFinite(offset) ? offset : undefined;
  } catch {
    return undefined;
  }
}

/** One option: the zone and " (UTC+hh:mm)" at `instant`, or the zone alone when it cannot be formatted. */
export function timeZoneOption(zone: string, instant: number): TimeZoneOption {
  const offset = offsetMinutes(zone, instant);
  if (offset === undefined) return { value: zone, label: zone };
  const sign = offset < 0 ? "-" : "+";
  const size = Math.abs(offset);
  return { value: zone, label: `${zone} (UTC${sign}${two(Math.floor(size / 60))}:${two(size % 60)})` };
}

type SupportedValues = (key: "timeZone") => string[];

function browserZones(): string[] | undefined {
  const supported = (Intl as { supportedValuesOf?: SupportedValues }).supportedValuesOf;
  if (typeof supported !== "function") return undefined;
  try {
    const zones = supported("timeZone");
    return Array.isArray(zones) && zones.length > 0 ? zones : undefined;
  } catch {
    return undefined;
  }
}

/**
 * The options of a time-zone picker at `instant`: the browser's zones, or the fallback list (then
 * `manual` is true). `listZones` stands for the browser's list in tests. A `current` zone missing from the list is added with its own label.
 */
export function timeZoneOptions(
  current?: string,
  instant: number = Date.now(),
  listZones: () => readonly string[] | undefined = browserZones,
): TimeZoneOptions {
  const zones = listZones();
  const manual = zones === undefined;
  const names = [...(zones ?? fallbackTimeZones)];
  if (current !== undefined && current !== "" && !names.includes(current)) names.push(current);
  return { options: names.map((zone) => timeZoneOption(zone, instant)), manual };
}

function folded(text: string): string {
  return text.toLowerCase().replaceAll("_", " ");
}

/** The options whose zone name holds the search text (both lower-cased, "_" read as a space). */
export function filterTimeZones(options: readonly TimeZoneOption[], search: string): TimeZoneOption[] {
  const needle = folded(search);
  if (needle === "") return [...options];
  return options.filter((option) => folded(option.value).includes(needle));
}
