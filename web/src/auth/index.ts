// The signed-out pages and the pieces they share.

export { AuthErrorAlert } from "./error-alert";
export { authErrorKey, retryAfterOf, retryMinutes } from "./errors";
export { AuthHeading, AuthLayout, LanguageSwitch } from "./layout";
export { PasswordField, type PasswordFieldProps } from "./password-field";
export { safeRedirect } from "./redirect";
export { acceptSessionRecord, sessionKey, type SessionRecord, type SessionStage } from "./session";
export { SignInFlow } from "./sign-in-flow";
export { SignInForm } from "./sign-in-form";
export { TotpChallenge } from "./totp-challenge";
export { TotpSetup, type TotpSetupProps } from "./totp-setup";
export { QrCode } from "./qr-code";
export { RecoveryCodes } from "./recovery-codes";
export { DesktopSignIn, desktopErrorCode, EXAMPLE_SERVER } from "./desktop-sign-in";
export { ConsentPage } from "./consent-page";
export { MobileCallbackPage } from "./mobile-callback";
export { authorizeBody, clientKindOf, consentRequestOf, denyAddress, type ClientKind, type ConsentRequest } from "./consent";
