import { defineGroup } from "../define";

export default defineGroup("signatures", {
  en: {
    title: "Signatures",
  },
  ru: {
    title: "Подписи",
  },
  de: {
    title: "Signaturen",
  },
});
