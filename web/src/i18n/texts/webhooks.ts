import { defineGroup } from "../define";

export default defineGroup("webhooks", {
  en: {
    title: "Webhooks",
  },
  ru: {
    title: "Вебхуки",
  },
  de: {
    title: "Webhooks",
  },
});
