import { defineGroup } from "../define";

export default defineGroup("signup", {
  en: {},
  ru: {},
  de: {},
});
