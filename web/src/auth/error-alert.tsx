import { useTranslation } from "react-i18next";
import { Alert } from "@/ui";
import { authErrorKey, retryAfterOf, retryMinutes } from "./errors";

/** A failed request as an error alert: its text as the title, the wait when the server named one. */
export function AuthErrorAlert({ error, className }: { error: unknown; className?: string }) {
  const { t } = useTranslation();
  const seconds = retryAfterOf(error);
  return (
    <Alert tone="error" title={t(authErrorKey(error))} className={className}>
      {seconds !== undefined ? t("auth.error.retry_in", { minutes: retryMinutes(seconds) }) : null}
    </Alert>
  );
}
