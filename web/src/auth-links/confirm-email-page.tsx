import { useQueryClient } from "@tanstack/react-query";
import { Link } from "@tanstack/react-router";
import { CircleCheck, Mail } from "lucide-react";
import { useTranslation } from "react-i18next";
import { setCsrfToken } from "@/api";
import { AuthErrorAlert, AuthHeading, AuthLayout } from "@/auth";
import { ApiError, confirmEmailChange } from "@/public";
import { useLinkToken } from "@/signup";
import { Alert, Button, Spinner, buttonClasses } from "@/ui";
import { Outcome } from "./shared";

/** The link of an address-change e-mail: nothing changes until the person presses "Confirm address". */
export function ConfirmEmailPage() {
  const token = useLinkToken();
  return <AuthLayout>{token === null ? <InvalidView /> : <Confirmation token={token} />}</AuthLayout>;
}

/** A spent, replaced or missing link: the way to ask again is the account page. */
function InvalidView() {
  const { t } = useTranslation();
  return (
    <div className="grid gap-4">
      <AuthHeading title={t("emailChange.invalid.title")} />
      <Alert tone="error" title={t("auth.error.email_change_invalid")}>
        {t("emailChange.invalid.next")}
      </Alert>
      <Link to="/account" className={buttonClasses({ size: "form", className: "w-full" })}>
        {t("emailChange.invalid.again")}
      </Link>
    </div>
  );
}

function Confirmation({ token }: { token: string }) {
  const { t } = useTranslation();
  const queryClient = useQueryClient();
  const confirm = confirmEmailChange.useMutation<{ email: string }>({
    meta: { toastHandled: true },
    onSuccess: () => {
      // Every session of the old address has ended: nothing cached for it may outlive the change.
      queryClient.clear();
      setCsrfToken(null);
    },
  });

  if (confirm.error instanceof ApiError && confirm.error.code === "email_change_invalid") return <InvalidView />;
  if (confirm.isSuccess) {
    return (
      <Outcome
        icon={CircleCheck}
        tone="success"
        title={t("emailChange.done.title")}
        text={t("emailChange.done.text", { email: confirm.data.email })}
      >
        <Alert tone="info">{t("emailChange.done.totp")}</Alert>
        {/* A whole new document: the sign-in page starts without anything of the old session. */}
        <a href="/login" className={buttonClasses({ size: "form", className: "w-full" })}>
          {t("emailChange.done.signIn")}
        </a>
      </Outcome>
    );
  }
  return (
    <Outcome icon={Mail} tone="primary" title={t("emailChange.confirm.title")} text={t("emailChange.confirm.text")}>
      {confirm.isError && <AuthErrorAlert error={confirm.error} />}
      <Button
        type="button"
        size="form"
        className="w-full"
        disabled={confirm.isPending}
        onClick={() => confirm.mutate({ data: { token } })}
      >
        {confirm.isPending && <Spinner />}
        {t("emailChange.confirm.submit")}
      </Button>
    </Outcome>
  );
}
