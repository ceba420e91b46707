import { defineGroup } from "../define";

export default defineGroup("notes", {
  en: {},
  ru: {},
  de: {},
});
