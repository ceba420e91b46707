import { defineGroup } from "../define";

export default defineGroup("teams", {
  en: {
    title: "Teams",
  },
  ru: {
    title: "Команды",
  },
  de: {
    title: "Teams",
  },
});
