import { defineGroup } from "../define";

export default defineGroup("home", {
  en: {
    signOut: "Sign out",
  },
  ru: {
    signOut: "Выйти",
  },
  de: {
    signOut: "Abmelden",
  },
});
