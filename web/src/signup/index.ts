// Company registration, its confirmation link, and the pieces the link pages share.

export { ConfirmRegistrationPage } from "./confirm-registration-page";
export { ResendLinkForm } from "./resend-link-form";
export { SignupPage } from "./signup-page";
export { linkTokenOf, useLinkToken } from "./link-token";
export { proofToken, solveChallenge, useRegistrationProof, type Challenge, type ProofState, type SolveResult } from "./proof";
export { slugFromCompany, slugProblem, RESERVED_SLUGS, type SlugProblem } from "./slug";
export { PASSWORD_MIN_LENGTH, firstLabel, looksLikeEmail, passwordLongEnough, requestLanguage } from "./rules";
export { useOnce } from "./run-once";
