import { defineGroup } from "../define";

export default defineGroup("ticket", {
  en: {},
  ru: {},
  de: {},
});
