import { defineGroup } from "../define";

export default defineGroup("erasure", {
  en: {},
  ru: {},
  de: {},
});
