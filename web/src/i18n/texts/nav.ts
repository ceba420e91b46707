import { defineGroup } from "../define";

export default defineGroup("nav", {
  en: {
    label: "Sections",
    userMenu: "User menu for {name}",
    tickets: "Tickets",
    account: "Account",
    settings: "Settings",
    workspace: "Notes & files",
    contacts: "Contacts",
    company: "Company: {name}",
  },
  ru: {
    label: "Разделы",
    userMenu: "Меню пользователя {name}",
    tickets: "Обращения",
    account: "Учётная запись",
    settings: "Настройки",
    workspace: "Заметки и файлы",
    contacts: "Контакты",
    company: "Компания: {name}",
  },
  de: {
    label: "Bereiche",
    userMenu: "Benutzermenü für {name}",
    tickets: "Tickets",
    account: "Konto",
    settings: "Einstellungen",
    workspace: "Notizen & Dateien",
    contacts: "Kontakte",
    company: "Unternehmen: {name}",
  },
});
