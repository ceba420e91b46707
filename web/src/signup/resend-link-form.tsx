import { useState, type FormEvent } from "react";
import { useTranslation } from "react-i18next";
import { AuthErrorAlert } from "@/auth";
import { useLanguage } from "@/i18n";
import { resendRegistration } from "@/public";
import { Alert, Button, Field, Input, Spinner } from "@/ui";
import { firstLabel, requestLanguage } from "./rules";

/** A new confirmation link for the registration of this page's company (the first label of its host name). */
export function ResendLinkForm() {
  const { t } = useTranslation();
  const language = useLanguage();
  const [email, setEmail] = useState("");
  const [sentTo, setSentTo] = useState<string | null>(null);
  const resend = resendRegistration.useMutation({ meta: { toastHandled: true } });
  const address = email.trim();

  if (sentTo !== null) return <Alert tone="success">{t("signup.sent.againDone", { email: sentTo })}</Alert>;

  const submit = (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    if (resend.isPending || address === "") return;
    const data = { slug: firstLabel(window.location.hostname), email: address, language: requestLanguage(language) };
    resend.mutate({ data }, { onSuccess: () => setSentTo(address) });
  };

  return (
    <form noValidate onSubmit={submit} className="grid gap-4">
      <p className="text-sm text-muted-foreground">{t("signup.confirm.resendText")}</p>
      {resend.isError && <AuthErrorAlert error={resend.error} />}
      <Field label={t("signup.email.label")}>
        <Input type="email" name="email" autoComplete="email" value={email} onChange={(event) => setEmail(event.target.value)} />
      </Field>
      <Button type="submit" variant="outline" size="form" className="w-full" disabled={resend.isPending || address === ""}>
        {resend.isPending && <Spinner />}
        {t("signup.sent.again")}
      </Button>
    </form>
  );
}
