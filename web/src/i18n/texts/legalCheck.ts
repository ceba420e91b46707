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
    settingLabel: "Allow Arbiscan",
    settingHint:
      "Arbiscan sends the whole correspondence with a customer to OpenAI: letters from any mailbox and the archive, notes and the employee’s comment. Reports are kept in the history. It works only while the company’s AI is on; employees get access through the Arbiscan right in profiles, which nobody holds by default. Every run is written to the audit log.",
    settingNeedsAi: "While the company’s AI is off, Arbiscan does not work.",
  },
  ru: {
    "prompts.title": "Инструкции Arbiscan",
    "error.running": "Анализ этого адреса уже идёт — дождитесь его завершения.",
    "error.disabled": "Arbiscan отключён для компании.",
    "error.noLetters": "Писем с этим адресом нет.",
    "error.forbidden": "У вас нет доступа к Arbiscan.",
    "error.invalid": "Проверьте адрес и комментарий (не более 10 000 символов).",
    "error.failed": "Не удалось запустить анализ. Попробуйте ещё раз.",
    settingLabel: "Разрешить Arbiscan",
    settingHint:
      "Arbiscan отправляет в OpenAI всю переписку с клиентом: письма из любых ящиков и архива, заметки и комментарий сотрудника. Отчёты хранятся в истории. Работает только при включённом ИИ компании; доступ сотрудники получают через право Arbiscan в профилях — по умолчанию его нет ни у кого. Каждый запуск записывается в журнал аудита.",
    settingNeedsAi: "Пока ИИ компании отключён, Arbiscan не работает.",
  },
  de: {
    "prompts.title": "Arbiscan-Anweisungen",
    "error.running": "Für diese Adresse läuft bereits eine Analyse – bitte warten Sie, bis sie fertig ist.",
    "error.disabled": "Arbiscan ist für das Unternehmen ausgeschaltet.",
    "error.noLetters": "Es gibt keine E-Mail mit dieser Adresse.",
    "error.forbidden": "Sie haben keinen Zugriff auf Arbiscan.",
    "error.invalid": "Prüfen Sie die Adresse und den Kommentar (bis zu 10.000 Zeichen).",
    "error.failed": "Die Analyse konnte nicht gestartet werden. Versuchen Sie es erneut.",
    settingLabel: "Arbiscan erlauben",
    settingHint:
      "Arbiscan sendet den ganzen Schriftverkehr mit einem Kunden an OpenAI: Briefe aus allen Postfächern und dem Archiv, Notizen und den Kommentar der Mitarbeiterin oder des Mitarbeiters. Berichte bleiben im Verlauf. Es funktioniert nur, solange die KI des Unternehmens an ist; Zugriff gibt das Recht Arbiscan in Profilen, das standardmäßig niemand hat. Jeder Lauf wird im Audit-Protokoll festgehalten.",
    settingNeedsAi: "Solange die KI des Unternehmens aus ist, funktioniert Arbiscan nicht.",
  },
});
