// The update window's page (route /updater).

export { UpdaterPage } from "./updater-page";
export type { ReleaseDetails, ReleaseNotes, UpdateDetails, UpdateProgress } from "./details";
export { chooseView, isActive, mergeDetails, percentage, releaseDateText } from "./details";
