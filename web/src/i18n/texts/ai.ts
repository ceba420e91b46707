import { defineGroup } from "../define";

export default defineGroup("ai", {
  en: {},
  ru: {},
  de: {},
});
