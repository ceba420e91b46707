import { defineGroup } from "../define";

export default defineGroup("mailboxes", {
  en: {
    title: "Mailboxes",
    "file.done": "{count, plural, =0 {No unsorted tickets} one {# ticket moved} other {# tickets moved}}",
  },
  ru: {
    title: "Почтовые ящики",
    "file.done":
      "{count, plural, =0 {Неразобранных обращений нет} one {# обращение перемещено} few {# обращения перемещены} many {# обращений перемещено} other {# обращения перемещено}}",
  },
  de: {
    title: "Postfächer",
    "file.done":
      "{count, plural, =0 {Keine unsortierten Tickets} one {# Ticket verschoben} other {# Tickets verschoben}}",
  },
});
