import { defineGroup } from "../define";

export default defineGroup("retention", {
  en: {},
  ru: {},
  de: {},
});
