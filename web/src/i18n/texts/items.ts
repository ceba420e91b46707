import { defineGroup } from "../define";

export default defineGroup("items", {
  en: {},
  ru: {},
  de: {},
});
