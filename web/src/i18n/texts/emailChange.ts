import { defineGroup } from "../define";

export default defineGroup("emailChange", {
  en: {},
  ru: {},
  de: {},
});
