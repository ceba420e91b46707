// E-mail notification settings: what the account page saves and when.

import { useMutation, useQueryClient } from "@tanstack/react-query";
import { useState } from "react";
import { getMeNotificationSettings, putMeNotificationSettings, useRenewingKey } from "@/public";
import type { Language } from "@/i18n";

export const digestChoices = ["off", "hourly", "daily"] as const;
export type Digest = (typeof digestChoices)[number];

export const mailLocales = ["de", "en", "ru"] as const;
export type MailLocale = (typeof mailLocales)[number];

export interface NotificationSettings {
  digest: Digest;
  locale: MailLocale;
}

/** The settings to save when the interface language changes; null when they already use it (no request). */
export function settingsForLanguage(settings: NotificationSettings | undefined, language: Language): NotificationSettings | null {
  if (!settings || settings.locale === language) return null;
  return { ...settings, locale: language };
}

/** The mail's language can only be chosen while a digest is sent. */
export function mailLanguageEnabled(settings: NotificationSettings, saving: boolean): boolean {
  return !saving && settings.digest !== "off";
}

export type SaveOutcome = "saved" | "failed" | null;

/**
 * The cached settings and their saving: `shown` is what is being saved while a save runs, else the
 * cached settings; success replaces the cache with the answer, failure leaves the cache as it was.
 */
export function useNotificationSettings() {
  const client = useQueryClient();
  const query = getMeNotificationSettings.useQuery<NotificationSettings>();
  // Renewed after a success: the same settings saved again, after they were changed elsewhere, must act again.
  const key = useRenewingKey();
  const [outcome, setOutcome] = useState<SaveOutcome>(null);
  const save = useMutation({
    mutationFn: (next: NotificationSettings) =>
      putMeNotificationSettings.fetch<NotificationSettings>(next, { headers: { "Idempotency-Key": key.keyFor(next) } }),
    meta: { toastHandled: true },
    onMutate: () => setOutcome(null),
    onSuccess: (answer) => {
      key.renew();
      client.setQueryData(getMeNotificationSettings.queryKey(), answer);
      setOutcome("saved");
    },
    onError: () => setOutcome("failed"),
  });
  const shown = save.isPending ? save.variables : query.data;
  return {
    query,
    shown,
    saving: save.isPending,
    outcome,
    save: (next: NotificationSettings) => save.mutate({ digest: next.digest, locale: next.locale }),
  };
}

export type NotificationSettingsState = ReturnType<typeof useNotificationSettings>;
