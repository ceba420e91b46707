// The message view: one message's text, HTML, source and attachments, and the
// mail HTML safety and conversions that other screens share.

export { MessageBody, type MessageBodyProps, type MessageSummary, type MessageFormat } from "./message-body";
export { buildMailDocument, MAIL_POLICY, type FoldLabels, type ImageMap } from "./mail-document";
export { filterDeclarations, filterStyleSheet } from "./style-filter";
export { isSafeMailLink, lookAlike, sameSite } from "./links";
export { splitMailText, textSegments, type MailTextPart } from "./mail-text";
export { useResolvedPictures } from "./use-resolved-pictures";
export { useFrameHeight } from "./use-frame-height";
export { HtmlView, type HtmlViewProps } from "./html-view";
export { SourceView, type SourceViewProps } from "./source-view";
export { cleanComposerHtml, escapeHtml, htmlToPlainText, imagesToEditorForm, placeholdersToImages, prepareForEditor, textToHtml } from "./composer-html";
export { displayFileName, downloadAllowed, fitZoom, imageState, ownTrustedEntry } from "./rules";
export { lastMessageContentHadHtml, lastTicketContentHadHtml, recordMessageContent } from "./content-formats";
