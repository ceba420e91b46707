import { defineGroup } from "../define";

export default defineGroup("staff", {
  en: {},
  ru: {},
  de: {},
});
