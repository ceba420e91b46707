import { defineGroup } from "../define";

export default defineGroup("sharedFiles", {
  en: {},
  ru: {},
  de: {},
});
