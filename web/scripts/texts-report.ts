// Lists, per group, the text keys still missing in each language, and any fault the integrity
// check finds. Run with `npm run texts:report`; add `--keys` to list every missing key.
import { checkTexts, missingKeys } from "../src/i18n/check";
import { supportedLanguages } from "../src/i18n/languages";
import { allKeys, groups, manifest } from "../src/i18n/manifest";
import { declaredTexts, tables } from "../src/i18n/tables";
import { groupTexts } from "../src/i18n/texts";

const listKeys = process.argv.includes("--keys");
const missing = missingKeys(tables);
const lines: string[] = [];
let complete = 0;

const width = Math.max(...groups.map((group) => group.length));
lines.push(`${"group".padEnd(width)}  keys  ${supportedLanguages.map((language) => `${language} missing`).join("  ")}`);
for (const group of groups) {
  const total = manifest[group].length;
  const counts = supportedLanguages.map((language) => missing[group][language].length);
  if (counts.every((count) => count === 0)) complete += 1;
  lines.push(
    `${group.padEnd(width)}  ${String(total).padStart(4)}  ${counts
      .map((count, index) => String(count || "").padStart(`${supportedLanguages[index]} missing`.length))
      .join("  ")}`,
  );
  if (listKeys) {
    for (const language of supportedLanguages) {
      const keys = missing[group][language];
      if (keys.length) lines.push(`    ${language}: ${keys.map((key) => key.slice(group.length + 1)).join(", ")}`);
    }
  }
}

lines.push("");
for (const language of supportedLanguages) {
  const filled = Object.keys(tables[language]).length;
  lines.push(`${language}: ${filled} of ${allKeys.length} keys filled, ${allKeys.length - filled} missing`);
}
lines.push(`${complete} of ${groups.length} groups complete`);

const problems = checkTexts(
  declaredTexts(),
  groupTexts.map((module) => module.group),
);
if (problems.length) {
  lines.push("", `${problems.length} fault(s):`);
  for (const { key, language, problem } of problems) lines.push(`  ${key}${language ? ` [${language}]` : ""}: ${problem}`);
}
console.log(lines.join("\n"));
process.exitCode = problems.length ? 1 : 0;
