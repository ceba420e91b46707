import { defineGroup } from "../define";

export default defineGroup("mailFormat", {
  en: { label: "Letter format", html: "HTML", text: "Text", auto: "Automatic" },
  ru: { label: "Формат письма", html: "HTML", text: "Текст", auto: "Автоматически" },
  de: { label: "Briefformat", html: "HTML", text: "Text", auto: "Automatisch" },
});
