import { defineGroup } from "../define";

export default defineGroup("privacy", {
  en: {
    title: "Retention & GDPR",
    lead: "How long mail is kept, legal holds for a court case or audit, and people's requests to erase or export their data.",
  },
  ru: {
    title: "Хранение данных и GDPR",
    lead: "Сколько хранится почта, юридические удержания для суда или проверки и запросы людей на удаление или выгрузку их данных.",
  },
  de: {
    title: "Aufbewahrung & DSGVO",
    lead: "Wie lange E-Mails aufbewahrt werden, Aufbewahrungssperren für ein Gerichtsverfahren oder eine Prüfung und Anträge von Personen auf Löschung oder Export ihrer Daten.",
  },
});
