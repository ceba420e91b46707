import { defineGroup } from "../define";

export default defineGroup("settings", {
  en: {
    notGranted: "This section takes a profile right you do not have. Ask your company's administrator.",
    "section.company": "Company",
    "section.mail": "Mail",
    "section.automation": "Automation",
    "section.data": "Data",
  },
  ru: {
    notGranted: "Для этого раздела нужно право профиля, которого у вас нет. Обратитесь к администратору компании.",
    "section.company": "Компания",
    "section.mail": "Почта",
    "section.automation": "Автоматизация",
    "section.data": "Данные",
  },
  de: {
    notGranted:
      "Für diesen Bereich fehlt Ihnen ein Recht in Ihrem Profil. Wenden Sie sich an die Administration Ihres Unternehmens.",
    "section.company": "Unternehmen",
    "section.mail": "E-Mail",
    "section.automation": "Automatisierung",
    "section.data": "Daten",
  },
});
