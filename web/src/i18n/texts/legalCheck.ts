import { defineGroup } from "../define";

export default defineGroup("legalCheck", {
  en: {
    "prompts.title": "Arbiscan instructions",
  },
  ru: {
    "prompts.title": "Инструкции Arbiscan",
  },
  de: {
    "prompts.title": "Arbiscan-Anweisungen",
  },
});
