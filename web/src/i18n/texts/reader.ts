import { defineGroup } from "../define";

export default defineGroup("reader", {
  en: {
    back: "Back",
    unknownSender: "Unknown sender",
    noSubject: "(no subject)",
    attachments: "Has attachments",
    noText: "This message has no text part.",
  },
  ru: {
    back: "Назад",
    unknownSender: "Неизвестный отправитель",
    noSubject: "(без темы)",
    attachments: "Есть вложения",
    noText: "В письме нет текстовой части.",
  },
  de: {
    back: "Zurück",
    unknownSender: "Unbekannter Absender",
    noSubject: "(kein Betreff)",
    attachments: "Hat Anhänge",
    noText: "Diese Nachricht hat keinen Textteil.",
  },
});
