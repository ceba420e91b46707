// The composer's conversions live with the rich-text editor; this module keeps
// the message view's older import path working.

export { cleanComposerHtml, escapeHtml, htmlToPlainText, imagesToEditorForm, placeholdersToImages, prepareForEditor, textToHtml } from "@/editor/composer-html";
