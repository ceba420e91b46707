import { defineGroup } from "../define";

export default defineGroup("company", {
  en: {
    title: "Company",
  },
  ru: {
    title: "Компания",
  },
  de: {
    title: "Unternehmen",
  },
});
