import { defineGroup } from "../define";

export default defineGroup("sharedFiles", {
  en: {
    title: "Files sent as links",
    until: "until {date}",
    stateRevoked: "revoked",
    stateExpired: "expired",
    revoke: "Revoke",
    revoked: "Link revoked",
    notYours: "Only its author or an administrator can revoke the link.",
    failed: "The link could not be revoked. Please try again.",
    downloads: "{count, plural, one {downloaded # time} other {downloaded # times}}",
  },
  ru: {
    title: "Файлы, отправленные ссылкой",
    until: "до {date}",
    stateRevoked: "отозвана",
    stateExpired: "истекла",
    revoke: "Отозвать",
    revoked: "Ссылка отозвана",
    notYours: "Отозвать ссылку может только её автор или администратор.",
    failed: "Не удалось отозвать ссылку. Попробуйте ещё раз.",
    downloads: "{count, plural, one {скачан # раз} few {скачан # раза} many {скачан # раз} other {скачан # раза}}",
  },
  de: {
    title: "Als Link gesendete Dateien",
    until: "bis {date}",
    stateRevoked: "widerrufen",
    stateExpired: "abgelaufen",
    revoke: "Widerrufen",
    revoked: "Link widerrufen",
    notYours: "Nur der Ersteller oder ein Administrator kann den Link widerrufen.",
    failed: "Der Link konnte nicht widerrufen werden. Bitte erneut versuchen.",
    downloads: "{count, plural, one {# Mal heruntergeladen} other {# Mal heruntergeladen}}",
  },
});
