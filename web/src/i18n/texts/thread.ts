import { defineGroup } from "../define";

export default defineGroup("thread", {
  en: {},
  ru: {},
  de: {},
});
