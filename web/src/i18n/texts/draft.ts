import { defineGroup } from "../define";

export default defineGroup("draft", {
  en: {
    conflict: "This draft was saved on another device. Which text should stay?",
    takeTheirs: "Open the saved one",
    keepMine: "Keep this one",
    colleagues: "Colleagues replying",
    colleagueWriting: "{name} is writing a reply",
    someone: "A colleague",
    share: "Show colleagues that I'm replying",
    saveFailed: "The draft wasn't saved on the server — the text stays here.",
  },
  ru: {
    conflict: "Этот черновик сохранён на другом устройстве. Какой текст оставить?",
    takeTheirs: "Открыть сохранённый",
    keepMine: "Оставить этот",
    colleagues: "Коллеги отвечают",
    colleagueWriting: "{name} пишет ответ",
    someone: "Коллега",
    share: "Показывать коллегам, что я отвечаю",
    saveFailed: "Черновик не сохранился на сервере — текст остаётся здесь.",
  },
  de: {
    conflict: "Dieser Entwurf wurde auf einem anderen Gerät gespeichert. Welcher Text soll bleiben?",
    takeTheirs: "Gespeicherten öffnen",
    keepMine: "Diesen behalten",
    colleagues: "Kollegen antworten",
    colleagueWriting: "{name} schreibt eine Antwort",
    someone: "Ein Kollege",
    share: "Kollegen zeigen, dass ich antworte",
    saveFailed: "Der Entwurf wurde nicht auf dem Server gespeichert — der Text bleibt hier.",
  },
});
