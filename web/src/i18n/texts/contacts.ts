import { defineGroup } from "../define";

export default defineGroup("contacts", {
  en: {},
  ru: {},
  de: {},
});
