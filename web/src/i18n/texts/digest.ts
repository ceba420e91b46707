import { defineGroup } from "../define";

export default defineGroup("digest", {
  en: {},
  ru: {},
  de: {},
});
