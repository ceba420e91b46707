import { defineGroup } from "../define";

export default defineGroup("reader", {
  en: {},
  ru: {},
  de: {},
});
