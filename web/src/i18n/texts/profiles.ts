import { defineGroup } from "../define";

export default defineGroup("profiles", {
  en: {
    title: "Profiles",
  },
  ru: {
    title: "Профили",
  },
  de: {
    title: "Profile",
  },
});
