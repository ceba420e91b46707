// The account page: the person's own sign-in address, mailboxes, sessions, two-factor sign-in,
// interface language and e-mail notifications.

export { AccountPage, type AccountPageProps } from "./account-page";
export {
  digestChoices,
  mailLanguageEnabled,
  mailLocales,
  settingsForLanguage,
  useNotificationSettings,
  type Digest,
  type MailLocale,
  type NotificationSettings,
} from "./notifications";
