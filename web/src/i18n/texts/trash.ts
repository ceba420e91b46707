import { defineGroup } from "../define";

export default defineGroup("trash", {
  en: {
    unknownUser: "Unknown user",
    rowMeta: "Deleted by {name} · purges in {count, plural, one {# day} other {# days}}",
    syncDeleted: "Ticket deleted",
    ticketInTrash: "This ticket is in the trash. Restore it to make changes.",
    settingsTitle: "Trash",
  },
  ru: {
    unknownUser: "Неизвестный пользователь",
    rowMeta: "Удалил(а) {name} · удалится навсегда через {count, plural, one {# день} few {# дня} many {# дней} other {# дня}}",
    syncDeleted: "Обращение удалено",
    ticketInTrash: "Это обращение в корзине. Восстановите его, чтобы вносить изменения.",
    settingsTitle: "Корзина",
  },
  de: {
    unknownUser: "Unbekannter Benutzer",
    rowMeta: "Gelöscht von {name} · endgültig gelöscht in {count, plural, one {# Tag} other {# Tagen}}",
    syncDeleted: "Ticket gelöscht",
    ticketInTrash: "Dieses Ticket liegt im Papierkorb. Stellen Sie es wieder her, um es zu bearbeiten.",
    settingsTitle: "Papierkorb",
  },
});
