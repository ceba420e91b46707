import { defineGroup } from "../define";

export default defineGroup("sla", {
  en: {
    title: "SLA",
  },
  ru: {
    title: "SLA",
  },
  de: {
    title: "SLA",
  },
});
