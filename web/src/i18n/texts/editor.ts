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
    imagesNote: "Linked images are preserved in the email. The editor shows placeholders.",
  },
  ru: {
    formatting: "Оформление письма",
    bold: "Жирный",
    italic: "Курсив",
    underline: "Подчёркнутый",
    bulletList: "Маркированный список",
    linkedImage: "Изображение по ссылке",
    loading: "Загружаем редактор…",
    imagesNote: "Изображения по ссылкам сохранятся в письме. В редакторе видны заглушки.",
  },
  de: {
    formatting: "E-Mail-Formatierung",
    bold: "Fett",
    italic: "Kursiv",
    underline: "Unterstrichen",
    bulletList: "Aufzählung",
    linkedImage: "Verlinktes Bild",
    loading: "Editor wird geladen…",
    imagesNote: "Verlinkte Bilder bleiben in der E-Mail erhalten. Der Editor zeigt Platzhalter.",
  },
});
