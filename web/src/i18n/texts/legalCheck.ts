import { defineGroup } from "../define";

export default defineGroup("legalCheck", {
  en: {
    "prompts.title": "Arbiscan instructions",
    "error.running": "An analysis of this address is already running — wait for it.",
    "error.disabled": "Arbiscan is turned off for the company.",
    "error.noLetters": "There is no letter with this address.",
    "error.forbidden": "You have no access to Arbiscan.",
    "error.invalid": "Check the address and the comment (up to 10,000 characters).",
    "error.failed": "The analysis could not start. Try again.",
  },
  ru: {
    "prompts.title": "Инструкции Arbiscan",
    "error.running": "Анализ этого адреса уже идёт — дождитесь его завершения.",
    "error.disabled": "Arbiscan отключён для компании.",
    "error.noLetters": "Писем с этим адресом нет.",
    "error.forbidden": "У вас нет доступа к Arbiscan.",
    "error.invalid": "Проверьте адрес и комментарий (не более 10 000 символов).",
    "error.failed": "Не удалось запустить анализ. Попробуйте ещё раз.",
  },
  de: {
    "prompts.title": "Arbiscan-Anweisungen",
    "error.running": "Für diese Adresse läuft bereits eine Analyse – bitte warten Sie, bis sie fertig ist.",
    "error.disabled": "Arbiscan ist für das Unternehmen ausgeschaltet.",
    "error.noLetters": "Es gibt keine E-Mail mit dieser Adresse.",
    "error.forbidden": "Sie haben keinen Zugriff auf Arbiscan.",
    "error.invalid": "Prüfen Sie die Adresse und den Kommentar (bis zu 10.000 Zeichen).",
    "error.failed": "Die Analyse konnte nicht gestartet werden. Versuchen Sie es erneut.",
  },
});
