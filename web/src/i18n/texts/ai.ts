import { defineGroup } from "../define";

export default defineGroup("ai", {
  en: {
    "error.disabled": "AI is off in the company settings",
    "error.unavailable": "AI is unavailable now, try later",
    settingTitle: "AI: translation and drafts",
    settingLabel: "Let agents translate letters and draft replies",
    settingHint:
      "When an agent asks, the subject and text of the ticket’s letters go to OpenAI, and for a dictated reply the agent’s voice recording; attachments and addresses are not sent, translations and recordings are not stored. Every request is written to the audit log.",
  },
  ru: {
    "error.disabled": "ИИ отключён в настройках компании",
    "error.unavailable": "ИИ сейчас недоступен, попробуйте позже",
    settingTitle: "ИИ: перевод и черновики",
    settingLabel: "Разрешить агентам переводить письма и готовить черновики ответов",
    settingHint:
      "По запросу агента тема и текст писем тикета уходят в OpenAI, а для надиктованного ответа — запись голоса агента; вложения и адреса не передаются, переводы и записи не сохраняются. Каждый запрос записывается в журнал аудита.",
  },
  de: {
    "error.disabled": "KI ist in den Unternehmenseinstellungen ausgeschaltet",
    "error.unavailable": "KI ist gerade nicht verfügbar, versuchen Sie es später",
    settingTitle: "KI: Übersetzung und Entwürfe",
    settingLabel: "Agents dürfen Briefe übersetzen und Antworten entwerfen lassen",
    settingHint:
      "Auf Anfrage eines Agents gehen Betreff und Text der Briefe des Tickets an OpenAI, bei einer diktierten Antwort auch die Sprachaufnahme; Anhänge und Adressen werden nicht gesendet, Übersetzungen und Aufnahmen nicht gespeichert. Jede Anfrage wird im Audit-Protokoll festgehalten.",
  },
});
