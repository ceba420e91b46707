import { defineGroup } from "../define";

export default defineGroup("rules", {
  en: {
    title: "Rules",
  },
  ru: {
    title: "Правила",
  },
  de: {
    title: "Regeln",
  },
});
