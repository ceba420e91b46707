// The account page's own endpoints: each person's e-mail notification settings.
import type { App, Ctx } from "../context.js";
import { badRequest, json, jsonBody } from "../http.js";
import type { ServerState } from "../state.js";

export interface NotificationSettingsRecord {
  user_id: string;
  digest: "off" | "hourly" | "daily";
  locale: "de" | "en" | "ru";
}

export const NOTIFICATION_SETTINGS = "notificationSettings";

const DIGESTS = new Set(["off", "hourly", "daily"]);
const LOCALES = new Set(["de", "en", "ru"]);

/** A person's settings; a person without any gets the daily digest in German. */
export function notificationSettingsOf(state: ServerState, userId: string): NotificationSettingsRecord {
  const all = state.collection<NotificationSettingsRecord>(NOTIFICATION_SETTINGS);
  let found = all.find((x) => x.user_id === userId);
  if (!found) {
    found = { user_id: userId, digest: "daily", locale: "de" };
    all.push(found);
  }
  return found;
}

const publicSettings = (x: NotificationSettingsRecord) => ({ digest: x.digest, locale: x.locale });

export function registerAccount(app: App, state: ServerState): void {
  const me = (c: Ctx) => c.get("principal")!.user;

  app.get("/api/v1/me/notification-settings", (c) => json(publicSettings(notificationSettingsOf(state, me(c).id))));

  app.put("/api/v1/me/notification-settings", async (c) => {
    const body = await jsonBody(c);
    if (!body || !DIGESTS.has(body.digest as string) || !LOCALES.has(body.locale as string)) {
      return badRequest(c, "digest (off, hourly, daily) and locale (de, en, ru) are expected.");
    }
    const settings = notificationSettingsOf(state, me(c).id);
    settings.digest = body.digest as NotificationSettingsRecord["digest"];
    settings.locale = body.locale as NotificationSettingsRecord["locale"];
    return json(publicSettings(settings));
  });
}
