// The pages of the links the server sends by e-mail (invitation, password reset, address change)
// and the account page's card that asks for an address change.

export { ConfirmEmailPage } from "./confirm-email-page";
export { InvitePage, type InvitationPreview } from "./invite-page";
export { ResetPasswordPage } from "./reset-password-page";
export { SignInAddressCard } from "./sign-in-address-card";
