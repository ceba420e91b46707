import { defineGroup } from "../define";

export default defineGroup("filters", {
  en: {
    hasUnread: "Has unread tickets",
    title: "Filters",
  },
  ru: {
    hasUnread: "Есть непрочитанные обращения",
    title: "Фильтры",
  },
  de: {
    hasUnread: "Enthält ungelesene Tickets",
    title: "Filter",
  },
});
