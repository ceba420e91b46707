// Rights profiles: the settings page, its editor and the rules the people page shares.

export { ProfilesPage, saveRequests } from "./profiles-page";
export { ProfileEditor, type ProfileEditorProps } from "./profile-editor";
export { RightsTable, useRightLabel, type RightsTableProps } from "./rights-table";
export {
  builtinDraft,
  draftOf,
  duplicateDraft,
  newDraft,
  parseExtensions,
  profileBody,
  profileErrorCode,
  profileErrorKey,
  sameUsers,
  saveProfile,
  toggleGrant,
  type BuiltinProfile,
  type CatalogueEntry,
  type Profile,
  type ProfileDraft,
  type ProfilesAnswer,
  type SaveRequests,
  type SaveTarget,
} from "./model";
