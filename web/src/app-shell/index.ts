// The frame of every signed-in screen and what the screens share through it.

export { AppShell, type AppShellProps } from "./app-shell";
export { AppNavigation, settingsLinkOf } from "./navigation";
export { SessionGate } from "./session-gate";
export { SettingsFrame } from "./settings-frame";
export { Toaster } from "./toaster";
export {
  maxVisibleToasts,
  toast,
  type Toast,
  type ToastAction,
  type ToastKind,
  type ToastOptions,
  type ToastPromiseOptions,
} from "./toast";
export { rightsOf, useRights, useSettledRights, type RightGrant, type RightScope, type Rights, type RightsProfile } from "./rights";
export {
  firstSettingsEntry,
  mayOpenSettingsEntry,
  settingsEntryOf,
  settingsMenu,
  type SettingsEntry,
  type SettingsSection,
} from "./settings-menu";
export { initialsOf, useUsersDirectory, userMenuInitials, type DirectoryUser } from "./users";
export { announceTicketDeletion, markOwnDeletion, onTicketDeleted, ticketDeletedEvent } from "./ticket-deleted";
export {
  MenuCheckItem,
  MenuContent,
  MenuItem,
  MenuRadioGroup,
  MenuRadioItem,
  MenuRoot,
  MenuSeparator,
  MenuSub,
  MenuSubContent,
  MenuSubTrigger,
  MenuTrigger,
  type MenuContentProps,
} from "./menu";
export {
  arbiscanErrorKey,
  arbiscanListParams,
  arbiscanStartBody,
  useArbiscanAnalysis,
  useArbiscanAvailability,
  useArbiscanList,
  useStartArbiscan,
  type AiStatus,
  type ArbiscanAnalysis,
  type ArbiscanAvailability,
  type ArbiscanFilter,
  type ArbiscanPage,
  type ArbiscanStart,
} from "./arbiscan";
export { useMediaQuery } from "./media";
