import { defineGroup } from "../define";

export default defineGroup("reply", {
  en: {},
  ru: {},
  de: {},
});
