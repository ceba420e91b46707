// What the composer fills and places from prepared content: placeholders, templates, signatures.

export { fillHtml, fillText, placeholder, placeholderNames, replaceInHtml, type Variables } from "./placeholders";
export {
  applyTemplate,
  BODY_MARKER,
  BODY_SLOT,
  chooseTemplate,
  fillTemplate,
  isValidTemplate,
  plainDraft,
  type ComposerDraft,
  type DraftFrame,
  type FilledTemplate,
  type TemplateSummary,
} from "./templates";
export {
  defaultSignatureKey,
  effectiveSignatureKey,
  levelKey,
  matchingChoices,
  openSignature,
  placeSignature,
  protectSignature,
  signatureChoices,
  signatureMarker,
  type PlacedSignature,
  type SignatureChoice,
  type SignatureContext,
  type SignatureLevel,
  type SignatureMarker,
  type SignaturePiece,
} from "./signatures";
export { insertAtSelection, type TextInsertion } from "./text-selection";
export { TemplateSelect, NO_TEMPLATE, type TemplateSelectProps } from "./template-select";
export { SignaturePicker, SignaturePreview, SIGNATURE_FOLD_PX, useSignatureLabel, type SignaturePickerProps } from "./signature-picker";
export { ToolPanel, type ToolPanelProps } from "./tool-panel";
