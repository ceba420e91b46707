import { defineGroup } from "../define";

export default defineGroup("thread", {
  en: {
    "gap.reply": "replied after {time}",
    "gap.customer": "customer replied after {time}",
    "gap.same": "{time} later",
    "gap.instant.reply": "replied right away",
    "gap.instant.customer": "customer replied right away",
    "gap.instant.same": "right after",
  },
  ru: {
    "gap.reply": "ответили через {time}",
    "gap.customer": "клиент ответил через {time}",
    "gap.same": "через {time}",
    "gap.instant.reply": "ответили сразу",
    "gap.instant.customer": "клиент ответил сразу",
    "gap.instant.same": "сразу после",
  },
  de: {
    "gap.reply": "Antwort nach {time}",
    "gap.customer": "Kunde antwortete nach {time}",
    "gap.same": "{time} später",
    "gap.instant.reply": "sofort beantwortet",
    "gap.instant.customer": "Kunde antwortete sofort",
    "gap.instant.same": "direkt danach",
  },
});
