import { defineGroup } from "../define";

export default defineGroup("ticketHistory", {
  en: {},
  ru: {},
  de: {},
});
