// The company's sign-in address (its sub-domain): the suggestion made from the
// company name and the rules an address must keep.

const LEGAL_FORMS = new Set(["gmbh", "ag", "kg", "ug", "ohg", "ltd", "llc", "inc", "ооо", "оао", "зао", "ип"]);

const LATIN: Readonly<Record<string, string>> = { ä: "ae", ö: "oe", ü: "ue", ß: "ss" };

const CYRILLIC: Readonly<Record<string, string>> = {
  а: "a", б: "b", в: "v", г: "g", д: "d", е: "e", ё: "e", ж: "zh", з: "z", и: "i", й: "y", к: "k", л: "l",
  м: "m", н: "n", о: "o", п: "p", р: "r", с: "s", т: "t", у: "u", ф: "f", х: "h", ц: "ts", ч: "ch", ш: "sh",
  щ: "sch", ы: "y", э: "e", ю: "yu", я: "ya",
};

export const SLUG_MAX_LENGTH = 40;
export const SLUG_MIN_LENGTH = 3;

function latinWord(word: string): string {
  const spelled = Array.from(word.normalize("NFC"), (char) => LATIN[char] ?? CYRILLIC[char] ?? char).join("");
  return spelled.normalize("NFD").replace(/[^a-z0-9]/g, "");
}

/**
 * The address suggested for a company name: its words in Latin letters and
 * digits joined by hyphens, legal forms left out, at most 40 characters.
 * "Müller & Söhne GmbH" gives "mueller-soehne", "ООО Ромашка" "romashka".
 *
 * The name is composed (NFC) before it is split, and combining marks count as
 * part of their word, so a name typed in decomposed form ("u" followed by a
 * combining diaeresis) gives the same address as the composed one.
 */
export function slugFromCompany(name: string): string {
  const words = name
    .normalize("NFC")
    .toLowerCase()
    .replace(/[^\p{L}\p{M}\p{N}]+/gu, " ")
    .split(" ")
    .filter((word) => word !== "" && !LEGAL_FORMS.has(word))
    .map(latinWord)
    .filter((word) => word !== "");
  return words.join("-").slice(0, SLUG_MAX_LENGTH).replace(/-+$/, "");
}

export const RESERVED_SLUGS: ReadonlySet<string> = new Set([
  "admin", "api", "app", "assets", "auth", "billing", "blog", "cdn", "corvane", "dashboard", "dev", "docs", "help",
  "imap", "login", "mail", "mx", "ns", "pop", "portal", "security", "smtp", "staging", "static", "status", "support",
  "test", "webmail", "www",
]);

export type SlugProblem = "length" | "characters" | "hyphens" | "reserved";

/** The first rule an address breaks, in the order length, characters, hyphens, reserved; null when it keeps them all. */
export function slugProblem(slug: string): SlugProblem | null {
  const length = Array.from(slug).length;
  if (length < SLUG_MIN_LENGTH || length > SLUG_MAX_LENGTH) return "length";
  if (/[^a-z0-9-]/.test(slug)) return "characters";
  if (slug.startsWith("-") || slug.endsWith("-") || slug.includes("--")) return "hyphens";
  if (RESERVED_SLUGS.has(slug)) return "reserved";
  return null;
}
