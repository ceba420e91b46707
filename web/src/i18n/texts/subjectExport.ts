import { defineGroup } from "../define";

export default defineGroup("subjectExport", {
  en: {
    "error.invalid_request": "Enter a single address without a name or other addresses.",
    "error.not_a_subject": "A mailbox or staff address of the company is not a data subject's address.",
    "error.subject_export_pending": "An export for this address is still being built.",
    "error.generic": "Could not order the export.",
  },
  ru: {
    "error.invalid_request": "Укажите один адрес — без имени и без других адресов.",
    "error.not_a_subject": "Ящик или адрес сотрудника компании — не адрес субъекта данных.",
    "error.subject_export_pending": "Выгрузка для этого адреса ещё готовится.",
    "error.generic": "Не удалось заказать выгрузку.",
  },
  de: {
    "error.invalid_request": "Geben Sie eine einzelne Adresse ohne Namen und ohne weitere Adressen ein.",
    "error.not_a_subject": "Ein Postfach oder eine Mitarbeiteradresse des Unternehmens ist keine Adresse einer betroffenen Person.",
    "error.subject_export_pending": "Für diese Adresse wird noch ein Export erstellt.",
    "error.generic": "Der Export konnte nicht bestellt werden.",
  },
});
