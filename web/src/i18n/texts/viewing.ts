import { defineGroup } from "../define";

export default defineGroup("viewing", {
  en: {
    readBy: "(read by {names})",
    someone: "a colleague",
  },
  ru: {
    readBy: "(читает {names})",
    someone: "коллега",
  },
  de: {
    readBy: "(gelesen von {names})",
    someone: "ein Kollege",
  },
});
