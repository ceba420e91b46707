// The rich-text editor of replies, mail, templates, signatures and text
// blocks, and the conversions around composer HTML.

export { RichEditor } from "./rich-editor";
export type { RichEditorProps } from "./rich-editor-view";
export type { Editor } from "@tiptap/react";
export { cleanComposerHtml, escapeHtml, htmlToPlainText, imagesToEditorForm, placeholdersToImages, prepareForEditor, stylesAsData, stylesFromData, textToHtml } from "./composer-html";
export { framedValue, splitFramedValue, REGIONS, type FrameParts, type RegionName } from "./frame-value";
export { PictureAddressCache, PICTURE_BATCH, PICTURE_VALIDITY_MS, type PictureLookup, type PictureDisplay } from "./picture-cache";
export { pictureCache } from "./shared-pictures";
export { editorValue, focusReplyStart, insertHtmlAtSelection } from "./editor-commands";
