// The settings page of the company's own Arbiscan instructions.

export { ArbiscanInstructionEditor, ArbiscanInstructionsPage, type LegalCheckPrompt } from "./prompts-page";
export { promptErrorKey, promptLength, promptSavable } from "./errors";
