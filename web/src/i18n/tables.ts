import { supportedLanguages, type Language } from "./languages";
import { groups, manifest, type Group } from "./manifest";
import { groupTexts } from "./texts";

/** A flat translation table: full key to ICU message. */
export type Table = Readonly<Record<string, string>>;

/** One message as a group module declares it, before it is checked against the manifest. */
export interface DeclaredText {
  readonly group: string;
  readonly name: string;
  readonly language: Language;
  readonly message: unknown;
}

interface DeclaredGroup {
  readonly group: Group;
  readonly texts: Readonly<Record<Language, Readonly<Record<string, unknown>>>>;
}

const modules = groupTexts as unknown as readonly DeclaredGroup[];

/** Every message of every group module, also names the manifest does not know (for the integrity test). */
export function declaredTexts(): DeclaredText[] {
  const found: DeclaredText[] = [];
  for (const module of modules) {
    for (const language of supportedLanguages) {
      const table = module.texts[language];
      for (const [name, message] of Object.entries(table)) {
        found.push({ group: module.group, name, language, message });
      }
    }
  }
  return found;
}

function buildTable(language: Language): Table {
  const byGroup = new Map<Group, DeclaredGroup>(modules.map((module) => [module.group, module]));
  const table: Record<string, string> = {};
  for (const group of groups) {
    const declared = byGroup.get(group)?.texts[language];
    if (!declared) continue;
    for (const name of manifest[group] as readonly string[]) {
      const message = declared[name];
      if (typeof message === "string") table[`${group}.${name}`] = message;
    }
  }
  return Object.freeze(table);
}

/** The three tables, each in manifest order. */
export const tables: Readonly<Record<Language, Table>> = {
  ru: buildTable("ru"),
  en: buildTable("en"),
  de: buildTable("de"),
};
