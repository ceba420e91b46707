import { defineGroup } from "../define";

export default defineGroup("history", {
  en: {},
  ru: {},
  de: {},
});
