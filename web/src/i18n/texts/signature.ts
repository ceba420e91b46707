import { defineGroup } from "../define";

export default defineGroup("signature", {
  en: {},
  ru: {},
  de: {},
});
