// Checks and choices that the registration and link pages share.

import type { Language } from "@/i18n";

export const PASSWORD_MIN_LENGTH = 12;

/** One or more characters other than white space and "@", an "@", and again one or more of them; the text trimmed first. */
export function looksLikeEmail(text: string): boolean {
  return /^[^\s@]+@[^\s@]+$/.test(text.trim());
}

/** Long enough: at least 12 characters, counted on the text as typed (spaces count). */
export function passwordLongEnough(password: string): boolean {
  return password.length >= PASSWORD_MIN_LENGTH;
}

export type RequestLanguage = "ru" | "en" | "de";

/** The language the server writes its e-mails in: English or German when the interface is in one of them, else Russian. */
export function requestLanguage(language: Language | string): RequestLanguage {
  return language === "en" || language === "de" ? language : "ru";
}

/** The first label of a host name: "northwind" for "northwind.corvane.example". */
export function firstLabel(hostname: string): string {
  const dot = hostname.indexOf(".");
  return dot < 0 ? hostname : hostname.slice(0, dot);
}
