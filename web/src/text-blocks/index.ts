// Text blocks: the management lists (own and shared) and the composer's picker.

export { TextBlockList, type TextBlockListProps } from "./text-block-list";
export { blockQuery, isTextBlockKey, refreshTextBlocks, type TextBlock } from "./model";
export { TextBlockPicker, type FilledBlock, type TextBlockPickerProps } from "./text-block-picker";
