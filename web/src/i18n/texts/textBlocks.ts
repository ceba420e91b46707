import { defineGroup } from "../define";

export default defineGroup("textBlocks", {
  en: {},
  ru: {},
  de: {},
});
