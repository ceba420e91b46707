// The reply composer: draft, envelope, files and sending, with places for the
// template, signature, text-block and AI tools (see parts.tsx).

export { ReplyComposer, type ReplyComposerProps } from "./reply-composer";
export { composerContent, useComposerParts, type ComposerApi, type ComposerContent, type ComposerParts } from "./parts";
export { EnvelopeFields, SUBJECT_MAX, type EnvelopeFieldsProps } from "./envelope-fields";
export { AttachButton, FileChips, fileKey, type FileChipsProps } from "./attachments";
export * from "./rules";
export * from "./types";
export { SaveChain, SAVE_PAUSE_MS, deletesDraft, type SaveChainState, type SaveClient, type SaveClock } from "./save-chain";
export { SESSION_PREFIX, clearSessionCopy, decodeSessionCopy, encodeSessionCopy, readSessionCopy, sessionKey, writeSessionCopy } from "./session-copy";
