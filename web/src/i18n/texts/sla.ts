import { defineGroup } from "../define";

export default defineGroup("sla", {
  en: {
    title: "SLA",
    "badge.left": "{time}",
    "badge.overdue": "{time} overdue",
  },
  ru: {
    title: "SLA",
    "badge.left": "{time}",
    "badge.overdue": "просрочено на {time}",
  },
  de: {
    title: "SLA",
    "badge.left": "{time}",
    "badge.overdue": "{time} überfällig",
  },
});
