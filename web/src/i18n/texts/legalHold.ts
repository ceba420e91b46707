import { defineGroup } from "../define";

export default defineGroup("legalHold", {
  en: {},
  ru: {},
  de: {},
});
