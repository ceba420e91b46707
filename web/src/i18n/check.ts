import {
  isArgumentElement,
  isDateElement,
  isNumberElement,
  isPluralElement,
  isPoundElement,
  isSelectElement,
  isTagElement,
  isTimeElement,
  parse,
  type MessageFormatElement,
} from "@formatjs/icu-messageformat-parser";
import { fallbackLanguage, supportedLanguages, type Language } from "./languages";
import { groups, manifest, type Group } from "./manifest";
import type { DeclaredText } from "./tables";

/** The plural categories every plural block must list, per language (exact cases such as =0 come on top). */
export const pluralCategories: Readonly<Record<Language, readonly string[]>> = {
  ru: ["one", "few", "many", "other"],
  en: ["one", "other"],
  de: ["one", "other"],
};

export interface MessageShape {
  /** Names of the arguments, sorted. */
  readonly arguments: readonly string[];
  /** Exact plural cases as "argument =N", sorted. */
  readonly exactCases: readonly string[];
}

export interface Analysis {
  readonly shape?: MessageShape;
  readonly problems: readonly string[];
}

export interface Problem {
  readonly key: string;
  readonly language?: Language;
  readonly problem: string;
}

// An ASCII apostrophe before one of these starts ICU quoting and swallows the text after it.
const quotingApostrophe = /'[{}#|']/;

/** Parses one message as the tables use it and lists what is wrong with it. */
export function analyseMessage(message: string, language: Language): Analysis {
  const problems: string[] = [];
  if (quotingApostrophe.test(message)) {
    problems.push("ASCII apostrophe that starts ICU quoting; write ’ instead");
  }
  if (/<\/?[A-Za-z][\w-]*\s*\/?>/.test(message)) problems.push("markup tag in the message");
  let elements: MessageFormatElement[];
  try {
    elements = parse(message, { ignoreTag: true, requiresOtherClause: true });
  } catch (error) {
    problems.push(`does not parse as ICU: ${error instanceof Error ? error.message : String(error)}`);
    return { problems };
  }
  const args = new Set<string>();
  const exact = new Set<string>();
  const required = pluralCategories[language];
  const walk = (list: readonly MessageFormatElement[]): void => {
    for (const element of list) {
      if (isArgumentElement(element)) {
        args.add(element.value);
      } else if (isPluralElement(element)) {
        args.add(element.value);
        if (element.pluralType === "ordinal") problems.push(`ordinal plural on {${element.value}}`);
        const categories = Object.keys(element.options);
        for (const option of categories) {
          if (option.startsWith("=")) exact.add(`${element.value} ${option}`);
        }
        const named = categories.filter((option) => !option.startsWith("="));
        const missing = required.filter((category) => !named.includes(category));
        const extra = named.filter((category) => !required.includes(category));
        if (missing.length) problems.push(`plural on {${element.value}} lacks ${missing.join(", ")}`);
        if (extra.length) problems.push(`plural on {${element.value}} has categories foreign to ${language}: ${extra.join(", ")}`);
        for (const option of Object.values(element.options)) walk(option.value);
      } else if (isSelectElement(element)) {
        problems.push(`select on {${element.value}}: not used in these tables`);
        for (const option of Object.values(element.options)) walk(option.value);
      } else if (isNumberElement(element) || isDateElement(element) || isTimeElement(element)) {
        problems.push(`formatted argument {${element.value}}: format values before passing them`);
        args.add(element.value);
      } else if (isTagElement(element)) {
        problems.push(`markup tag <${element.value}>`);
      } else if (isPoundElement(element)) {
        // "#" only stands for the number inside a plural block.
      }
    }
  };
  walk(elements);
  return { shape: { arguments: [...args].sort(), exactCases: [...exact].sort() }, problems };
}

const sameList = (a: readonly string[], b: readonly string[]) =>
  a.length === b.length && a.every((value, index) => value === b[index]);

/**
 * Checks declared messages against the manifest and against each other: known names only, one
 * module per group, the same keys in every language, ICU that parses with complete plurals, and
 * the same arguments and exact plural cases in every language.
 */
export function checkTexts(declared: readonly DeclaredText[], moduleGroups: readonly string[]): Problem[] {
  const problems: Problem[] = [];
  const known = new Set<string>(groups);
  const seen = new Set<string>();
  for (const group of moduleGroups) {
    if (!known.has(group)) problems.push({ key: group, problem: "module for a group the manifest does not have" });
    if (seen.has(group)) problems.push({ key: group, problem: "group declared by more than one module" });
    seen.add(group);
  }
  for (const group of groups) {
    if (!seen.has(group)) problems.push({ key: group, problem: "group has no module" });
  }

  const byKey = new Map<string, Map<Language, string>>();
  for (const text of declared) {
    const key = `${text.group}.${text.name}`;
    const names = known.has(text.group) ? (manifest[text.group as Group] as readonly string[]) : [];
    if (!names.includes(text.name)) {
      problems.push({ key, language: text.language, problem: "key is not in the manifest" });
      continue;
    }
    if (typeof text.message !== "string") {
      problems.push({ key, language: text.language, problem: "message is not a text" });
      continue;
    }
    const entry = byKey.get(key) ?? new Map<Language, string>();
    entry.set(text.language, text.message);
    byKey.set(key, entry);
  }

  for (const [key, messages] of byKey) {
    const absent = supportedLanguages.filter((language) => !messages.has(language));
    if (absent.length) problems.push({ key, problem: `filled in some languages but missing in ${absent.join(", ")}` });
    // English, the language the texts are written from, is the reference for the others.
    const order = [fallbackLanguage, ...supportedLanguages.filter((language) => language !== fallbackLanguage)];
    let reference: { language: Language; shape: MessageShape } | undefined;
    for (const language of order) {
      const message = messages.get(language);
      if (message === undefined) continue;
      const analysis = analyseMessage(message, language);
      for (const problem of analysis.problems) problems.push({ key, language, problem });
      if (!analysis.shape) continue;
      if (!reference) {
        reference = { language, shape: analysis.shape };
        continue;
      }
      if (!sameList(reference.shape.arguments, analysis.shape.arguments)) {
        problems.push({
          key,
          language,
          problem: `arguments {${analysis.shape.arguments.join("}, {")}} differ from ${reference.language}: {${reference.shape.arguments.join("}, {")}}`,
        });
      }
      if (!sameList(reference.shape.exactCases, analysis.shape.exactCases)) {
        problems.push({
          key,
          language,
          problem: `exact plural cases [${analysis.shape.exactCases.join(", ")}] differ from ${reference.language}: [${reference.shape.exactCases.join(", ")}]`,
        });
      }
    }
  }
  return problems;
}

/** Per group and language, the manifest keys that have no message yet. */
export function missingKeys(
  tables: Readonly<Record<Language, Readonly<Record<string, string>>>>,
): Record<Group, Record<Language, string[]>> {
  const result = {} as Record<Group, Record<Language, string[]>>;
  for (const group of groups) {
    const names = manifest[group] as readonly string[];
    const perLanguage = {} as Record<Language, string[]>;
    for (const language of supportedLanguages) {
      perLanguage[language] = names.map((name) => `${group}.${name}`).filter((key) => !(key in tables[language]));
    }
    result[group] = perLanguage;
  }
  return result;
}
