import { defineGroup } from "../define";

export default defineGroup("newsletter", {
  en: {
    settingsTitle: "Newsletters",
  },
  ru: {
    settingsTitle: "Рассылки",
  },
  de: {
    settingsTitle: "Newsletter",
  },
});
