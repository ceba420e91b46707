// The teams and groups settings pages.

export { TeamsPage, TeamEditor, type Team } from "./teams-page";
export { GroupsPage } from "./groups-page";
export { codePoints, groupErrorKey, groupNameMax, groupNameTooLong, teamErrorKey, teamNameMax } from "./errors";
export { moveTargets } from "./groups-rules";
