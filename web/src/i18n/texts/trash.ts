import { defineGroup } from "../define";

export default defineGroup("trash", {
  en: {
    ticketInTrash: "This ticket is in the trash. Restore it to make changes.",
    settingsTitle: "Trash",
  },
  ru: {
    ticketInTrash: "Это обращение в корзине. Восстановите его, чтобы вносить изменения.",
    settingsTitle: "Корзина",
  },
  de: {
    ticketInTrash: "Dieses Ticket liegt im Papierkorb. Stellen Sie es wieder her, um es zu bearbeiten.",
    settingsTitle: "Papierkorb",
  },
});
