import { defineGroup } from "../define";

export default defineGroup("subjectExport", {
  en: {},
  ru: {},
  de: {},
});
