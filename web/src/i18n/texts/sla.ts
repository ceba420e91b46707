import { defineGroup } from "../define";

export default defineGroup("sla", {
  en: {
    title: "SLA",
    "badge.left": "{time}",
    "badge.overdue": "{time} overdue",
    "notify.assignee": "Ticket assignee",
    "notify.team": "Ticket team",
    "notify.admins": "Administrators",
  },
  ru: {
    title: "SLA",
    "badge.left": "{time}",
    "badge.overdue": "просрочено на {time}",
    "notify.assignee": "Исполнитель заявки",
    "notify.team": "Команда заявки",
    "notify.admins": "Администраторы",
  },
  de: {
    title: "SLA",
    "badge.left": "{time}",
    "badge.overdue": "{time} überfällig",
    "notify.assignee": "Bearbeiter des Tickets",
    "notify.team": "Team des Tickets",
    "notify.admins": "Administratoren",
  },
});
