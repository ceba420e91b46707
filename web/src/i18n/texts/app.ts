import { defineGroup } from "../define";

export default defineGroup("app", {
  en: { name: "Brindlecast" },
  ru: { name: "Brindlecast" },
  de: { name: "Brindlecast" },
});
