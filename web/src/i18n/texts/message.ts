import { defineGroup } from "../define";

export default defineGroup("message", {
  en: {},
  ru: {},
  de: {},
});
