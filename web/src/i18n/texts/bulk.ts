import { defineGroup } from "../define";

export default defineGroup("bulk", {
  en: {},
  ru: {},
  de: {},
});
