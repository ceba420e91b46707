import { defineGroup } from "../define";

export default defineGroup("editor", {
  en: {
    formatting: "Email formatting",
    bold: "Bold",
    italic: "Italic",
    underline: "Underline",
    bulletList: "Bullet list",
    linkedImage: "Linked image",
    loading: "Loading the editor…",
  },
  ru: {
    formatting: "Оформление письма",
    bold: "Жирный",
    italic: "Курсив",
    underline: "Подчёркнутый",
    bulletList: "Маркированный список",
    linkedImage: "Изображение по ссылке",
    loading: "Загружаем редактор…",
  },
  de: {
    formatting: "E-Mail-Formatierung",
    bold: "Fett",
    italic: "Kursiv",
    underline: "Unterstrichen",
    bulletList: "Aufzählung",
    linkedImage: "Verlinktes Bild",
    loading: "Editor wird geladen…",
  },
});
