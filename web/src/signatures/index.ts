// The signatures: the company's list and editor, the required switch, and the single-signature editor
// of the own signature (account page) and of a mailbox (mailboxes page).

export { SignaturesPage } from "./signatures-page";
export { SignatureEditor, type SignatureEditorProps } from "./signature-editor";
export { SignatureRequiredSwitch } from "./required-switch";
export { MailboxSignaturePanel, OwnSignatureCard, SingleSignatureEditor, type SingleSignatureEditorProps } from "./single-signature-editor";
export { refreshSignatures, singleSignatureKey, useSignatureList, useSingleSignature, type SignatureSource } from "./queries";
export {
  duplicateBody,
  signatureBody,
  signatureErrorKey,
  singlePrecondition,
  singleSignatureErrorKey,
  type CompanySignature,
  type SignatureGroup,
  type SingleSignature,
} from "./rules";
