// Tests run in Berlin time (vite.config.ts): summer time starts on 2024-03-31 at 02:00 (a 23-hour
// day) and ends on 2024-10-27 at 03:00 (a 25-hour day).

import {
  formatAgo,
  formatDateTime,
  formatListDate,
  formatMonthTitle,
  formatNumericDateTime,
  formatShortDate,
  monthKey,
} from "./dates";
import { formatFileSize } from "./file-size";

// Intl puts no-break and narrow no-break spaces into numbers and times.
const plain = (text: string) => text.replace(/[\u00a0\u202f]/g, " ");
const local = (y: number, mo: number, d: number, h = 0, mi = 0, s = 0) => new Date(y, mo - 1, d, h, mi, s);
type Languages = { en: string; ru: string; de: string };

describe("the test clock", () => {
  it("runs in Berlin time with both switches of 2024", () => {
    expect(local(2024, 3, 30, 12).getTimezoneOffset()).toBe(-60);
    expect(local(2024, 3, 31, 12).getTimezoneOffset()).toBe(-120);
    expect(local(2024, 10, 27, 12).getTimezoneOffset()).toBe(-60);
  });
});

describe("formatFileSize", () => {
  const cases: [number, string, string][] = [
    [0, "0 B", "0 Б"],
    [512, "512 B", "512 Б"],
    [1023, "1,023 B", "1 023 Б"],
    [1024, "1 KB", "1 КБ"],
    [1536, "1.5 KB", "1,5 КБ"],
    [10_240, "10 KB", "10 КБ"],
    [10_239, "10 KB", "10 КБ"],
    [1_310_720, "1.3 MB", "1,3 МБ"],
    [5 * 1024 ** 3, "5 GB", "5 ГБ"],
    [1024 ** 4, "1,024 GB", "1 024 ГБ"],
  ];
  it.each(cases)("%i bytes", (bytes, english, russian) => {
    expect(plain(formatFileSize(bytes, "en"))).toBe(english);
    expect(plain(formatFileSize(bytes, "ru"))).toBe(russian);
  });

  it("takes Russian units for every Russian language tag and formats German numbers", () => {
    expect(formatFileSize(1536, "ru-RU")).toBe("1,5 КБ");
    expect(formatFileSize(1536, "de")).toBe("1,5 KB");
  });
});

describe("formatListDate", () => {
  const cases: { name: string; value: Date | string; now: Date; expected: Languages }[] = [
    {
      name: "yesterday 23:59 seen at 00:01",
      value: local(2024, 3, 30, 23, 59),
      now: local(2024, 3, 31, 0, 1),
      expected: { en: "Yesterday", ru: "Вчера", de: "Gestern" },
    },
    {
      name: "yesterday across the 23-hour day",
      value: local(2024, 3, 31, 10),
      now: local(2024, 4, 1, 9),
      expected: { en: "Yesterday", ru: "Вчера", de: "Gestern" },
    },
    {
      name: "yesterday across the 25-hour day",
      value: local(2024, 10, 27, 10),
      now: local(2024, 10, 28, 9),
      expected: { en: "Yesterday", ru: "Вчера", de: "Gestern" },
    },
    {
      name: "today, in the repeated hour",
      value: "2024-10-27T02:30:00+01:00",
      now: local(2024, 10, 27, 23),
      expected: { en: "02:30 AM", ru: "02:30", de: "02:30" },
    },
    {
      name: "two days back over the switch",
      value: local(2024, 10, 26, 12),
      now: local(2024, 10, 28, 8),
      expected: { en: "10/26", ru: "26.10", de: "26.10." },
    },
    {
      name: "a day in the future",
      value: local(2024, 4, 2, 9),
      now: local(2024, 4, 1, 9),
      expected: { en: "04/02", ru: "02.04", de: "02.04." },
    },
    {
      name: "another year",
      value: local(2023, 12, 31, 12),
      now: local(2024, 1, 2, 12),
      expected: { en: "12/31/2023", ru: "31.12.2023", de: "31.12.2023" },
    },
    {
      name: "a bare calendar date is that local day",
      value: "2024-10-27",
      now: local(2024, 10, 28, 10),
      expected: { en: "Yesterday", ru: "Вчера", de: "Gestern" },
    },
  ];
  it.each(cases)("$name", ({ value, now, expected }) => {
    for (const language of ["en", "ru", "de"] as const) {
      expect(plain(formatListDate(value, language, now))).toBe(expected[language]);
    }
  });
});

describe("formatAgo", () => {
  const now = local(2024, 10, 27, 12);
  const cases: { name: string; value: Date; now?: Date; expected: Languages }[] = [
    { name: "30 seconds", value: new Date(now.getTime() - 30_000), expected: { en: "now", ru: "сейчас", de: "jetzt" } },
    { name: "the future", value: new Date(now.getTime() + 300_000), expected: { en: "now", ru: "сейчас", de: "jetzt" } },
    {
      name: "one minute",
      value: new Date(now.getTime() - 60_000),
      expected: { en: "1 minute ago", ru: "1 минуту назад", de: "vor 1 Minute" },
    },
    {
      name: "59 minutes 59 seconds",
      value: new Date(now.getTime() - 3_599_000),
      expected: { en: "59 minutes ago", ru: "59 минут назад", de: "vor 59 Minuten" },
    },
    {
      name: "90 minutes",
      value: new Date(now.getTime() - 90 * 60_000),
      expected: { en: "1 hour ago", ru: "1 час назад", de: "vor 1 Stunde" },
    },
    {
      name: "noon to noon over the 23-hour day is 23 hours",
      value: local(2024, 3, 30, 12),
      now: local(2024, 3, 31, 12),
      expected: { en: "23 hours ago", ru: "23 часа назад", de: "vor 23 Stunden" },
    },
    {
      name: "noon to noon over the 25-hour day is the list date",
      value: local(2024, 10, 26, 12),
      now: local(2024, 10, 27, 12),
      expected: { en: "Yesterday", ru: "Вчера", de: "Gestern" },
    },
    {
      name: "exactly 1,440 minutes",
      value: local(2024, 10, 24, 12),
      now: local(2024, 10, 25, 12),
      expected: { en: "Yesterday", ru: "Вчера", de: "Gestern" },
    },
  ];
  it.each(cases)("$name", ({ value, now: at = now, expected }) => {
    for (const language of ["en", "ru", "de"] as const) {
      expect(plain(formatAgo(value, language, at))).toBe(expected[language]);
    }
  });
});

describe("formatShortDate", () => {
  const now = local(2024, 10, 27, 15);
  const cases: { name: string; value: Date | string; expected: Languages }[] = [
    { name: "today before the switch", value: "2024-10-27T01:30:00+02:00", expected: { en: "01:30 AM", ru: "01:30", de: "01:30" } },
    { name: "today from a UTC text", value: "2024-10-26T22:30:00Z", expected: { en: "12:30 AM", ru: "00:30", de: "00:30" } },
    { name: "yesterday late at night", value: "2024-10-26T21:59:00Z", expected: { en: "Oct 26", ru: "26 окт.", de: "26. Okt." } },
    { name: "this year", value: local(2024, 3, 5, 9), expected: { en: "Mar 5", ru: "5 мар.", de: "5. März" } },
    { name: "another year", value: local(2023, 3, 5, 9), expected: { en: "Mar 5, 2023", ru: "5 мар. 2023 г.", de: "5. März 2023" } },
  ];
  it.each(cases)("$name", ({ value, expected }) => {
    for (const language of ["en", "ru", "de"] as const) {
      expect(plain(formatShortDate(value, language, now))).toBe(expected[language]);
    }
  });
});

describe("full date forms", () => {
  it("formatDateTime and formatNumericDateTime show local time after the spring switch", () => {
    const value = "2024-03-31T01:30:00Z";
    expect(plain(formatDateTime(value, "en"))).toBe("Mar 31, 2024, 3:30 AM");
    expect(plain(formatDateTime(value, "ru"))).toBe("31 мар. 2024 г., 03:30");
    expect(plain(formatDateTime(value, "de"))).toBe("31.03.2024, 03:30");
    expect(plain(formatNumericDateTime(value, "en"))).toBe("03/31/2024, 03:30 AM");
    expect(plain(formatNumericDateTime(value, "ru"))).toBe("31.03.2024, 03:30");
    expect(plain(formatNumericDateTime("2024-10-27T01:30:00Z", "de"))).toBe("27.10.2024, 02:30");
  });

  const months: { value: Date | string; title: Languages; key: string }[] = [
    { value: local(2024, 1, 15), title: { en: "January 2024", ru: "Январь 2024", de: "Januar 2024" }, key: "2024-01" },
    { value: "2024-03-01", title: { en: "March 2024", ru: "Март 2024", de: "März 2024" }, key: "2024-03" },
    { value: "2024-02-29T23:30:00Z", title: { en: "March 2024", ru: "Март 2024", de: "März 2024" }, key: "2024-03" },
    { value: "2024-10-31T23:30:00Z", title: { en: "November 2024", ru: "Ноябрь 2024", de: "November 2024" }, key: "2024-11" },
    { value: local(999, 5, 2), title: { en: "May 999", ru: "Май 999", de: "Mai 999" }, key: "0999-05" },
  ];
  it.each(months)("formatMonthTitle and monthKey of $value", ({ value, title, key }) => {
    for (const language of ["en", "ru", "de"] as const) expect(formatMonthTitle(value, language)).toBe(title[language]);
    expect(monthKey(value)).toBe(key);
  });

  it("give the empty text for a value that is no date", () => {
    expect(formatDateTime("soon", "en")).toBe("");
    expect(formatListDate("", "ru")).toBe("");
    expect(monthKey("2024-13-45")).toBe("");
  });
});
