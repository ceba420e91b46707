import { defineGroup } from "../define";

export default defineGroup("archive", {
  en: {
    title: "Archive",
  },
  ru: {
    title: "Архив",
  },
  de: {
    title: "Archiv",
  },
});
