import { defineGroup } from "../define";

export default defineGroup("afterbuy", {
  en: {
    title: "Afterbuy",
  },
  ru: {
    title: "Afterbuy",
  },
  de: {
    title: "Afterbuy",
  },
});
