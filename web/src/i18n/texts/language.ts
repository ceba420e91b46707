import { defineGroup } from "../define";

// Each language's own name is written in that language in every table.
const names = { "name.ru": "Русский", "name.en": "English", "name.de": "Deutsch" } as const;

export default defineGroup("language", {
  en: {
    title: "Interface language",
    description: "Remembered on this device.",
    label: "Language",
    ...names,
  },
  ru: {
    title: "Язык интерфейса",
    description: "Запоминается на этом устройстве.",
    label: "Язык",
    ...names,
  },
  de: {
    title: "Sprache der Oberfläche",
    description: "Wird auf diesem Gerät gespeichert.",
    label: "Sprache",
    ...names,
  },
});
