import { defineGroup } from "../define";

export default defineGroup("mailFormat", {
  en: {},
  ru: {},
  de: {},
});
