// Where a refused registration request is shown: under the field it concerns, or in the alert.

import { authErrorKey } from "@/auth";
import type { TextKey } from "@/i18n";
import { ApiError } from "@/public";

export type SignupField = "company" | "slug" | "name" | "email" | "password";

const fieldErrors: Readonly<Record<string, { field: SignupField; key: TextKey }>> = {
  slug_taken: { field: "slug", key: "signup.slug.taken" },
  invalid_slug: { field: "slug", key: "signup.slug.invalid" },
  disposable_email: { field: "email", key: "signup.email.disposable" },
  weak_password: { field: "password", key: "signup.password.short" },
};

/** The field a server refusal belongs to and its text; null when it belongs to the alert. */
export function signupFieldError(error: unknown): { field: SignupField; key: TextKey } | null {
  if (!(error instanceof ApiError) || !Object.hasOwn(fieldErrors, error.code)) return null;
  return fieldErrors[error.code]!;
}

/** The alert's title for a refusal that belongs to no field. */
export function signupAlertKey(error: unknown): TextKey {
  if (error instanceof ApiError) {
    if (error.code === "captcha_failed") return "signup.captcha.rejected";
    if (error.code === "not_found") return "signup.closed";
  }
  return authErrorKey(error);
}
