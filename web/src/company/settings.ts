// The company settings record and the request bodies of the page's forms.

export interface CompanySettings {
  timezone?: string;
  remote_images?: "ask" | "never";
  max_message_bytes?: number;
  shared_file_days?: number;
  ai_enabled?: boolean;
  legal_check_enabled?: boolean;
}

export interface TrustedSender {
  id: string;
  value: string;
}

export const megabyte = 1_048_576;
/** The page's zone before the settings have loaded. */
export const defaultTimeZone = "Europe/Berlin";

export const limits = {
  megabytes: { min: 1, max: 50 },
  days: { min: 1, max: 90 },
} as const;

/** The record with its documented defaults filled in. */
export function withDefaults(settings: CompanySettings | undefined) {
  return {
    timezone: settings?.timezone ?? defaultTimeZone,
    remote_images: settings?.remote_images === "never" ? ("never" as const) : ("ask" as const),
    max_message_bytes: settings?.max_message_bytes ?? 25 * megabyte,
    shared_file_days: settings?.shared_file_days ?? 14,
    ai_enabled: settings?.ai_enabled ?? false,
    legal_check_enabled: settings?.legal_check_enabled ?? false,
  };
}

export function megabytesOf(bytes: number): number {
  return Math.round(bytes / megabyte);
}

/** The whole number a field holds when it is one within [min, max]; else undefined. */
export function wholeIn(text: string, range: { min: number; max: number }): number | undefined {
  if (!/^\s*\d+\s*$/u.test(text)) return undefined;
  const value = Number(text);
  return Number.isSafeInteger(value) && value >= range.min && value <= range.max ? value : undefined;
}

export type SettingsChange =
  | { form: "main"; timezone: string; remoteImages: "ask" | "never" }
  | { form: "limits"; megabytes: number; days: number }
  | { form: "ai"; enabled: boolean }
  | { form: "legalCheck"; enabled: boolean };

/** The PUT body of one form: the saved time zone (the main form's own), then only the form's fields. */
export function settingsBody(savedTimeZone: string, change: SettingsChange): Record<string, unknown> {
  switch (change.form) {
    case "main":
      return { timezone: change.timezone, remote_images: change.remoteImages };
    case "limits":
      return { timezone: savedTimeZone, max_message_bytes: change.megabytes * megabyte, shared_file_days: change.days };
    case "ai":
      return { timezone: savedTimeZone, ai_enabled: change.enabled };
    case "legalCheck":
      return { timezone: savedTimeZone, legal_check_enabled: change.enabled };
  }
}
