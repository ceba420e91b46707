import { defineGroup } from "../define";

export default defineGroup("download", {
  en: {
    saved: "«{name}» saved to Downloads",
    savedNoName: "File saved to Downloads",
    reveal: "Show in folder",
    revealFailed: "Could not open the file's folder",
    failed: "«{name}» was not saved",
    failedNoName: "The file was not saved",
  },
  ru: {
    saved: "Файл «{name}» сохранён в папку «Загрузки»",
    savedNoName: "Файл сохранён в папку «Загрузки»",
    reveal: "Показать в папке",
    revealFailed: "Не удалось открыть папку с файлом",
    failed: "Файл «{name}» не сохранён",
    failedNoName: "Файл не сохранён",
  },
  de: {
    saved: "„{name}“ im Ordner „Downloads“ gespeichert",
    savedNoName: "Datei im Ordner „Downloads“ gespeichert",
    reveal: "Im Ordner anzeigen",
    revealFailed: "Der Ordner der Datei konnte nicht geöffnet werden",
    failed: "„{name}“ wurde nicht gespeichert",
    failedNoName: "Die Datei wurde nicht gespeichert",
  },
});
