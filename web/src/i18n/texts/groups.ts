import { defineGroup } from "../define";

export default defineGroup("groups", {
  en: {
    title: "Groups",
    none: "No group",
    several: "{name} and {more} more",
    cancel: "Cancel",
  },
  ru: {
    title: "Группы",
    none: "Без группы",
    several: "{name} и ещё {more}",
    cancel: "Отмена",
  },
  de: {
    title: "Gruppen",
    none: "Keine Gruppe",
    several: "{name} und {more} weitere",
    cancel: "Abbrechen",
  },
});
