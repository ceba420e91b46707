import { defineGroup } from "../define";

export default defineGroup("search", {
  en: {},
  ru: {},
  de: {},
});
