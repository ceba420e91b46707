// The trash settings page.

export { TrashSettingsPage } from "./trash-settings-page";
export { DEFAULT_TRASH_DAYS, trashDaysOf, type TrashSettings } from "./model";
