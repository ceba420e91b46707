import { defineGroup } from "../define";

export default defineGroup("role", {
  en: { agent: "Agent", team_lead: "Team lead", admin: "Administrator", auditor: "Auditor" },
  ru: { agent: "Агент", team_lead: "Руководитель команды", admin: "Администратор", auditor: "Аудитор" },
  de: { agent: "Agent", team_lead: "Teamleitung", admin: "Administrator", auditor: "Auditor" },
});
