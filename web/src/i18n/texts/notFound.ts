import { defineGroup } from "../define";

export default defineGroup("notFound", {
  en: {
    title: "This page does not exist",
    text: "The link is outdated or the address has a typo.",
    home: "Go to tickets",
  },
  ru: {
    title: "Такой страницы нет",
    text: "Ссылка устарела или в адресе опечатка.",
    home: "К обращениям",
  },
  de: {
    title: "Diese Seite gibt es nicht",
    text: "Der Link ist veraltet oder die Adresse enthält einen Tippfehler.",
    home: "Zu den Tickets",
  },
});
