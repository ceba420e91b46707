import { defineGroup } from "../define";

export default defineGroup("groupAccess", {
  en: {},
  ru: {},
  de: {},
});
