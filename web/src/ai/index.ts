// AI tools shared by the ticket and Arbiscan.

export { agentLanguage, aiLanguages, languageName } from "./languages";
