import { defineGroup } from "../define";

export default defineGroup("newMail", {
  en: {},
  ru: {},
  de: {},
});
