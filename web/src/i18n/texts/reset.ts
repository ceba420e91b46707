import { defineGroup } from "../define";

export default defineGroup("reset", {
  en: {},
  ru: {},
  de: {},
});
