import { defineGroup } from "../define";

export default defineGroup("draft", {
  en: {},
  ru: {},
  de: {},
});
