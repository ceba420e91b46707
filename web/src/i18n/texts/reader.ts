import { defineGroup } from "../define";

export default defineGroup("reader", {
  en: {
    back: "Back",
    unknownSender: "Unknown sender",
    noSubject: "(no subject)",
    attachments: "Has attachments",
  },
  ru: {
    back: "Назад",
    unknownSender: "Неизвестный отправитель",
    noSubject: "(без темы)",
    attachments: "Есть вложения",
  },
  de: {
    back: "Zurück",
    unknownSender: "Unbekannter Absender",
    noSubject: "(kein Betreff)",
    attachments: "Hat Anhänge",
  },
});
