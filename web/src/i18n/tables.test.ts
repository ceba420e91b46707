import IntlMessageFormat from "intl-messageformat";
import { analyseMessage, checkTexts, missingKeys } from "./check";
import { supportedLanguages, type Language } from "./languages";
import { allKeys, groups, keysOf, manifest, type Group } from "./manifest";
import { declaredTexts, tables } from "./tables";
import { groupTexts } from "./texts";

// Groups whose keys are all filled; a group joins this list when its screen is built.
const completeGroups: readonly Group[] = [
  "app",
  "archive",
  "auth",
  "common",
  "desktop",
  "download",
  "history",
  "language",
  "legalCheck",
  "mailboxes",
  "nav",
  "notFound",
  "role",
  "settings",
  "toast",
  "twoFactor",
  "updater",
];

describe("manifest", () => {
  it("holds 2,377 distinct keys in 69 groups, groups in alphabetical order", () => {
    expect(groups).toHaveLength(69);
    expect(allKeys).toHaveLength(2377);
    expect(new Set(allKeys).size).toBe(2377);
    expect([...groups].sort((a, b) => a.toLowerCase().localeCompare(b.toLowerCase()))).toEqual(groups);
  });

  it("keeps the counts and prefix keys of a few groups", () => {
    expect(manifest.legalCheck).toHaveLength(173);
    expect(manifest.rules).toHaveLength(195);
    expect(manifest.app).toEqual(["name"]);
    // Flat keys: some keys are prefixes of others.
    expect(allKeys).toContain("digest.frequency");
    expect(allKeys).toContain("digest.frequency.off");
  });
});

describe("tables", () => {
  it("pass the integrity check", () => {
    const problems = checkTexts(
      declaredTexts(),
      groupTexts.map((module) => module.group),
    );
    expect(problems).toEqual([]);
  });

  it("hold the same keys in every language, all from the manifest, in manifest order", () => {
    const order = new Map(allKeys.map((key, index) => [key, index]));
    const english = Object.keys(tables.en);
    for (const language of supportedLanguages) {
      const keys = Object.keys(tables[language]);
      expect(keys).toEqual(english);
      const positions = keys.map((key) => order.get(key) ?? -1);
      expect(positions.every((position, index) => position >= 0 && (index === 0 || position > positions[index - 1]!))).toBe(true);
    }
  });

  it("fill every key of the completed groups", () => {
    const missing = missingKeys(tables);
    for (const group of completeGroups) {
      for (const language of supportedLanguages) expect(missing[group][language], `${group} ${language}`).toEqual([]);
    }
    expect(keysOf("auth").every((key) => key in tables.ru)).toBe(true);
  });

  it("format every message with sample arguments", () => {
    for (const language of supportedLanguages) {
      for (const [key, message] of Object.entries(tables[language])) {
        const shape = analyseMessage(message, language).shape!;
        const args = Object.fromEntries(shape.arguments.map((name) => [name, 3]));
        const text = new IntlMessageFormat(message, language, undefined, { ignoreTag: true }).format(args);
        expect(typeof text, key).toBe("string");
      }
    }
  });
});

describe("the integrity check", () => {
  const cases: { message: string; language: Language; problem: RegExp }[] = [
    { message: "Unclosed {name", language: "en", problem: /does not parse/ },
    { message: "{count, plural, one {# письмо} other {# письма}}", language: "ru", problem: /lacks few, many/ },
    { message: "{count, plural, one {# Datei} few {# Dateien} other {# Dateien}}", language: "de", problem: /foreign to de: few/ },
    { message: "{count, plural, one {# file}}", language: "en", problem: /does not parse/ },
    { message: "{kind, select, a {A} other {B}}", language: "en", problem: /select/ },
    { message: "{count, number} files", language: "en", problem: /format values before/ },
    { message: "{count, selectordinal, one {#st} other {#th}}", language: "en", problem: /ordinal/ },
    { message: "Don't use '{name}' quotes", language: "en", problem: /apostrophe/ },
    { message: "Press <b>Send</b>", language: "en", problem: /markup/ },
  ];

  it.each(cases)("finds a fault in $message", ({ message, language, problem }) => {
    expect(analyseMessage(message, language).problems.join("; ")).toMatch(problem);
  });

  it("accepts a plain apostrophe, typographic quotes and exact cases", () => {
    expect(analyseMessage("What's new in {version}", "en").problems).toEqual([]);
    expect(
      analyseMessage("{count, plural, =0 {Нет} one {# файл} few {# файла} many {# файлов} other {# файла}}", "ru"),
    ).toEqual({ shape: { arguments: ["count"], exactCases: ["count =0"] }, problems: [] });
  });

  it("reports inconsistent languages, unknown keys and missing modules", () => {
    const declared = [
      { group: "common", name: "retry", language: "en", message: "Retry {name}" },
      { group: "common", name: "retry", language: "ru", message: "Повторить {title}" },
      { group: "common", name: "retry", language: "de", message: "Erneut" },
      { group: "common", name: "cancel", language: "en", message: "Cancel" },
      { group: "common", name: "bogus", language: "en", message: "?" },
      { group: "toast", name: "close", language: "de", message: 42 },
      {
        group: "mailboxes",
        name: "file.done",
        language: "en",
        message: "{count, plural, =0 {None} one {# moved} other {# moved}}",
      },
      {
        group: "mailboxes",
        name: "file.done",
        language: "de",
        message: "{count, plural, one {# verschoben} other {# verschoben}}",
      },
      {
        group: "mailboxes",
        name: "file.done",
        language: "ru",
        message: "{count, plural, =0 {Нет} one {#} few {#} many {#} other {#}}",
      },
    ] as const;
    const problems = checkTexts(declared, ["common", "common", "nonsense"]).map(
      (p) => `${p.key}${p.language ? ` ${p.language}` : ""}: ${p.problem}`,
    );
    const expected = [
      /^nonsense: module for a group the manifest does not have$/,
      /^common: group declared by more than one module$/,
      /^toast: group has no module$/,
      /^common\.bogus en: key is not in the manifest$/,
      /^toast\.close de: message is not a text$/,
      /^common\.retry ru: arguments \{title\} differ from en: \{name\}$/,
      /^common\.retry de: arguments \{\} differ/,
      /^common\.cancel: filled in some languages but missing in ru, de$/,
      /^mailboxes\.file\.done de: exact plural cases \[\] differ/,
    ];
    for (const pattern of expected) expect(problems.some((line) => pattern.test(line)), String(pattern)).toBe(true);
  });
});
