// Texts for failed requests of the signed-out pages.

import { ApiError } from "@/public";
import type { TextKey } from "@/i18n";

const byCode: Readonly<Record<string, TextKey>> = {
  invalid_credentials: "auth.error.invalid_credentials",
  too_many_attempts: "auth.error.too_many_attempts",
  invalid_code: "auth.error.invalid_code",
  unknown_host: "auth.error.unknown_host",
  unauthenticated: "auth.error.session_expired",
  csrf_failed: "auth.error.session_expired",
  invalid_request: "auth.error.invalid_request",
  weak_password: "auth.error.weak_password",
  invitation_invalid: "auth.error.invitation_invalid",
  reset_invalid: "auth.error.reset_invalid",
  registration_invalid: "auth.error.registration_invalid",
  user_exists: "auth.error.user_exists",
  wrong_password: "auth.error.wrong_password",
  email_change_invalid: "auth.error.email_change_invalid",
  not_found: "auth.error.not_found",
};

/** The text key of a failure: by the server's code, or the network text when the server gave no answer. */
export function authErrorKey(error: unknown): TextKey {
  if (!(error instanceof ApiError)) return "auth.error.network";
  return Object.hasOwn(byCode, error.code) ? byCode[error.code]! : "auth.error.unexpected";
}

/** The server's Retry-After in seconds, for an ApiError that carries one. */
export function retryAfterOf(error: unknown): number | undefined {
  return error instanceof ApiError ? error.retryAfter : undefined;
}

/** Whole minutes to wait, rounded up: 61 seconds are 2 minutes. */
export function retryMinutes(seconds: number): number {
  return Math.ceil(seconds / 60);
}
