import { defineGroup } from "../define";

export default defineGroup("inbox", {
  en: {
    messages: "{count, plural, one {# message} other {# messages}}",
  },
  ru: {
    messages: "{count, plural, one {# письмо} few {# письма} many {# писем} other {# письма}}",
  },
  de: {
    messages: "{count, plural, one {# Nachricht} other {# Nachrichten}}",
  },
});
