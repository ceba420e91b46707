const units = ["B", "KB", "MB", "GB"] as const;
const russianUnits = ["Б", "КБ", "МБ", "ГБ"] as const;

/**
 * A byte count in the largest binary unit up to GB: whole numbers for bytes and from 10 on,
 * otherwise at most one decimal, written with the language's number format.
 */
export function formatFileSize(bytes: number, language: string): string {
  let value = bytes;
  let unit = 0;
  while (Math.abs(value) >= 1024 && unit < units.length - 1) {
    value /= 1024;
    unit += 1;
  }
  const digits = unit === 0 || Math.abs(value) >= 10 ? 0 : 1;
  const number = new Intl.NumberFormat(language, { maximumFractionDigits: digits }).format(value);
  const names = language.toLowerCase().startsWith("ru") ? russianUnits : units;
  return `${number} ${names[unit]}`;
}
