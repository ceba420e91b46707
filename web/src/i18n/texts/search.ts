import { defineGroup } from "../define";

export default defineGroup("search", {
  en: {
    unavailable: "Search is temporarily unavailable. Try again in a few seconds.",
    "order.title": "Result order",
    "order.updated": "Recently updated",
    "order.relevance": "By relevance",
    "order.due": "By deadline",
    "order.sender": "By sender",
    "order.subject": "By subject",
  },
  ru: {
    unavailable: "Поиск временно недоступен. Попробуйте через несколько секунд.",
    "order.title": "Порядок результатов",
    "order.updated": "Недавно обновлённые",
    "order.relevance": "По релевантности",
    "order.due": "По сроку",
    "order.sender": "По отправителю",
    "order.subject": "По теме",
  },
  de: {
    unavailable: "Die Suche ist vorübergehend nicht verfügbar. Versuchen Sie es in ein paar Sekunden erneut.",
    "order.title": "Reihenfolge",
    "order.updated": "Zuletzt aktualisiert",
    "order.relevance": "Nach Relevanz",
    "order.due": "Nach Frist",
    "order.sender": "Nach Absender",
    "order.subject": "Nach Betreff",
  },
});
