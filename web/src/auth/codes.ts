// What the two-factor code fields accept.

export const CODE_LENGTH = 6;
export const RECOVERY_MIN_LENGTH = 16;

/** The digits of a typed or pasted code, at most six: "123 456" becomes "123456". */
export function codeDigits(text: string): string {
  return text.replace(/\D/g, "").slice(0, CODE_LENGTH);
}

/** An app code is complete at exactly six digits. */
export function codeComplete(code: string): boolean {
  return /^\d{6}$/.test(code);
}

/** A recovery code may be sent once it has at least 16 characters, white space around it not counted. */
export function recoveryComplete(code: string): boolean {
  return code.trim().length >= RECOVERY_MIN_LENGTH;
}
