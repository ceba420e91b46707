import { useTranslation } from "react-i18next";
import { retryAfterOf, retryMinutes } from "@/auth";
import { Alert } from "@/ui";
import { signupAlertKey } from "./errors";

/** A refused registration request: its title, and the wait when the server named one. */
export function SignupErrorAlert({ error }: { error: unknown }) {
  const { t } = useTranslation();
  const seconds = retryAfterOf(error);
  return (
    <Alert tone="error" title={t(signupAlertKey(error))}>
      {seconds !== undefined ? t("auth.error.retry_in", { minutes: retryMinutes(seconds) }) : null}
    </Alert>
  );
}
