import { defineGroup } from "../define";

export default defineGroup("notifications", {
  en: {},
  ru: {},
  de: {},
});
