import { defineGroup } from "../define";

export default defineGroup("groups", {
  en: {
    title: "Groups",
  },
  ru: {
    title: "Группы",
  },
  de: {
    title: "Gruppen",
  },
});
