// The filters settings page.

export { FiltersPage, FilterTree } from "./filters-page";
export { FilterEditor, filterBody, formOf, type FilterForm, type FilterRecord } from "./filter-editor";
export { conditionsToDraft, draftToConditions, emptyDraft, type FilterConditionsDraft } from "./conditions";
export { dropMarkAt, dropMove, menuMove, siblingsOf, withDescendants, type DropMark, type MoveCommand, type MoveTarget } from "./tree-moves";
