import { Link } from "@tanstack/react-router";
import { CircleCheck } from "lucide-react";
import { useTranslation } from "react-i18next";
import { AuthHeading, AuthLayout, authErrorKey } from "@/auth";
import type { TextKey } from "@/i18n";
import { confirmRegistration } from "@/public";
import { Alert, Spinner, buttonClasses } from "@/ui";
import { useLinkToken } from "./link-token";
import { ResendLinkForm } from "./resend-link-form";
import { useOnce } from "./run-once";

/** The link of the registration e-mail: confirms the company once, by itself. */
export function ConfirmRegistrationPage() {
  const token = useLinkToken();
  return <AuthLayout>{token === null ? <FailedView text="signup.confirm.noToken" /> : <Confirming token={token} />}</AuthLayout>;
}

function Confirming({ token }: { token: string }) {
  const { t } = useTranslation();
  const confirm = confirmRegistration.useMutation({ meta: { toastHandled: true } });
  useOnce(() => confirm.mutate({ data: { token } }));

  if (confirm.isError) return <FailedView text={authErrorKey(confirm.error)} />;
  if (confirm.isSuccess) {
    return (
      <div className="grid gap-4">
        <div className="grid justify-items-start gap-4">
          <CircleCheck aria-hidden className="size-12 text-success" />
          <AuthHeading title={t("signup.confirm.title")} subtitle={t("signup.confirm.text")} />
        </div>
        <Link to="/login" className={buttonClasses({ size: "form", className: "w-full" })}>
          {t("signup.confirm.signIn")}
        </Link>
      </div>
    );
  }
  return (
    <p role="status" className="flex items-center gap-2 py-6 text-sm text-muted-foreground">
      <Spinner />
      {t("signup.confirm.working")}
    </p>
  );
}

function FailedView({ text }: { text: TextKey }) {
  const { t } = useTranslation();
  return (
    <div className="grid gap-4">
      <AuthHeading title={t("signup.confirm.failedTitle")} />
      <Alert tone="error">{t(text)}</Alert>
      <ResendLinkForm />
    </div>
  );
}
