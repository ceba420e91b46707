import { defineGroup } from "../define";

export default defineGroup("filters", {
  en: {
    title: "Filters",
  },
  ru: {
    title: "Фильтры",
  },
  de: {
    title: "Filter",
  },
});
