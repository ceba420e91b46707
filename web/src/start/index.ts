// The application's start and the small modules around it.

export { checkLocalSchema } from "./local-schema";
export {
  clearDraftsAndHandoff,
  draftKeyPrefix,
  handoffKey,
  installBeforeUpdateHook,
  isLocalPath,
  restoreUpdateHandoff,
  saveUpdateHandoff,
  type UpdateHandoff,
} from "./handoff";
export { addRecentSearch, clearRecentSearches, readRecentSearches } from "./recent-searches";
export { createQueryClient, requestToast, retryDelay, shouldRetry, type RequestToast } from "./query-client";
export {
  markSignedOut,
  takeSignedOutMark,
  useSession,
  useSignOut,
  useSiteCompany,
  type SessionRecord,
  type SessionUser,
  type SiteCompany,
} from "./session";
export { saveBlob } from "./save-blob";
export { isDesktopMainWindow } from "./window";
export { DownloadNotices, NotFoundPage, RootLayout, UpdateReporter } from "./root";
export { chooseLanguage, setLanguage } from "@/i18n";
