import { defineGroup } from "../define";

export default defineGroup("forward", {
  en: {
    close: "Close",
  },
  ru: {
    close: "Закрыть",
  },
  de: {
    close: "Schließen",
  },
});
