import { defineGroup } from "../define";

export default defineGroup("templates", {
  en: {
    title: "Email templates",
  },
  ru: {
    title: "Шаблоны писем",
  },
  de: {
    title: "E-Mail-Vorlagen",
  },
});
