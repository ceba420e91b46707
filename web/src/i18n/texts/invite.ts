import { defineGroup } from "../define";

export default defineGroup("invite", {
  en: {},
  ru: {},
  de: {},
});
