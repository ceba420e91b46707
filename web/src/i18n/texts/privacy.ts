import { defineGroup } from "../define";

export default defineGroup("privacy", {
  en: {
    title: "Retention & GDPR",
  },
  ru: {
    title: "Хранение данных и GDPR",
  },
  de: {
    title: "Aufbewahrung & DSGVO",
  },
});
