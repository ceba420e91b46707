import { defineGroup } from "../define";

export default defineGroup("viewing", {
  en: {},
  ru: {},
  de: {},
});
