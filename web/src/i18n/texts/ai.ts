import { defineGroup } from "../define";

export default defineGroup("ai", {
  en: {
    "error.disabled": "AI is off in the company settings",
    "error.unavailable": "AI is unavailable now, try later",
  },
  ru: {
    "error.disabled": "ИИ отключён в настройках компании",
    "error.unavailable": "ИИ сейчас недоступен, попробуйте позже",
  },
  de: {
    "error.disabled": "KI ist in den Unternehmenseinstellungen ausgeschaltet",
    "error.unavailable": "KI ist gerade nicht verfügbar, versuchen Sie es später",
  },
});
