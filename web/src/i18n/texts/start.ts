import { defineGroup } from "../define";

export default defineGroup("start", {
  en: {},
  ru: {},
  de: {},
});
