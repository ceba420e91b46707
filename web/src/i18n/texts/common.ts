import { defineGroup } from "../define";

export default defineGroup("common", {
  en: { retry: "Retry", cancel: "Cancel" },
  ru: { retry: "Повторить", cancel: "Отмена" },
  de: { retry: "Erneut versuchen", cancel: "Abbrechen" },
});
