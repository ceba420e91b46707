import { defineGroup } from "../define";

export default defineGroup("attachments", {
  en: {},
  ru: {},
  de: {},
});
