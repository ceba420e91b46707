import { defineGroup } from "../define";

export default defineGroup("people", {
  en: {
    title: "People",
  },
  ru: {
    title: "Сотрудники",
  },
  de: {
    title: "Personen",
  },
});
