import { defineGroup } from "../define";

export default defineGroup("toast", {
  en: {
    landmark: "Notifications",
    close: "Dismiss notification",
    networkError: "Could not reach the server. Check your connection and try again.",
    serverError: "The server is temporarily unavailable. Please try again.",
    retryAfter: "The server is busy. We’ll retry in {seconds} sec.",
    forbidden: "You don’t have permission to perform this action.",
    conflict: "The data changed. Refresh and try again.",
  },
  ru: {
    landmark: "Уведомления",
    close: "Закрыть уведомление",
    networkError: "Не удалось связаться с сервером. Проверьте подключение и попробуйте ещё раз.",
    serverError: "Сервер временно недоступен. Попробуйте ещё раз.",
    retryAfter: "Сервер перегружен. Повторим через {seconds} с.",
    forbidden: "У вас нет прав на это действие.",
    conflict: "Данные изменились. Обновите страницу и попробуйте ещё раз.",
  },
  de: {
    landmark: "Benachrichtigungen",
    close: "Benachrichtigung schließen",
    networkError: "Der Server ist nicht erreichbar. Prüfen Sie Ihre Verbindung und versuchen Sie es erneut.",
    serverError: "Der Server ist vorübergehend nicht verfügbar. Bitte versuchen Sie es erneut.",
    retryAfter: "Der Server ist ausgelastet. Wir versuchen es in {seconds} Sek. erneut.",
    forbidden: "Sie haben keine Berechtigung für diese Aktion.",
    conflict: "Die Daten haben sich geändert. Aktualisieren Sie die Seite und versuchen Sie es erneut.",
  },
});
