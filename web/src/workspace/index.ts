// The workspace: shared notes and files, and the pieces a ticket's section of them reuses.

export { ItemKindIcon, NoteForm, ScanBadge, UploadButton, WorkspacePage, type WorkspacePageProps } from "./workspace-page";
export {
  fitsUpload,
  itemErrorKey,
  itemPatch,
  maxUploadBytes,
  parseTags,
  validateWorkspaceSearch,
  type ItemForm,
  type WorkspaceItem,
  type WorkspaceSearch,
} from "./model";
