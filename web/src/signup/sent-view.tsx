import { Mail } from "lucide-react";
import { useTranslation } from "react-i18next";
import { AuthHeading } from "@/auth";
import { useLanguage } from "@/i18n";
import { resendRegistration } from "@/public";
import { Alert, Button, Spinner } from "@/ui";
import { SignupErrorAlert } from "./error-alert";
import { requestLanguage } from "./rules";

/** After the registration: where the link went, where to sign in, and a way to send it again. */
export function SentView({ slug, email, host }: { slug: string; email: string; host: string }) {
  const { t } = useTranslation();
  const language = useLanguage();
  const resend = resendRegistration.useMutation({ meta: { toastHandled: true } });
  const again = () => resend.mutate({ data: { slug, email, language: requestLanguage(language) } });
  return (
    <div className="grid gap-4">
      <div className="grid justify-items-start gap-4">
        <Mail aria-hidden className="size-12 text-primary" />
        <AuthHeading title={t("signup.sent.title")} subtitle={t("signup.sent.text", { email })} />
      </div>
      <Alert tone="info">{t("signup.sent.next", { host })}</Alert>
      <p className="text-sm text-muted-foreground">{t("signup.sent.noMail")}</p>
      <Button type="button" variant="outline" size="form" className="w-full" disabled={resend.isPending} onClick={again}>
        {resend.isPending && <Spinner />}
        {t("signup.sent.again")}
      </Button>
      <div aria-live="polite">
        {resend.isSuccess && <p className="text-sm text-success">{t("signup.sent.againDone", { email })}</p>}
      </div>
      {resend.isError && <SignupErrorAlert error={resend.error} />}
    </div>
  );
}
