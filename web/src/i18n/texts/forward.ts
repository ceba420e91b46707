import { defineGroup } from "../define";

export default defineGroup("forward", {
  en: {},
  ru: {},
  de: {},
});
