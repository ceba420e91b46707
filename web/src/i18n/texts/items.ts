import { defineGroup } from "../define";

export default defineGroup("items", {
  en: { download: "Download" },
  ru: { download: "Скачать" },
  de: { download: "Herunterladen" },
});
