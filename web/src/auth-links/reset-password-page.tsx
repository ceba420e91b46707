import { Link } from "@tanstack/react-router";
import { CircleCheck, Mail } from "lucide-react";
import { useState, type FormEvent } from "react";
import { useTranslation } from "react-i18next";
import { AuthErrorAlert, AuthHeading, AuthLayout, PasswordField } from "@/auth";
import { useLanguage } from "@/i18n";
import { ApiError, confirmPasswordReset, requestPasswordReset } from "@/public";
import { PASSWORD_MIN_LENGTH, looksLikeEmail, passwordLongEnough, requestLanguage, useLinkToken } from "@/signup";
import { Alert, Button, Field, Input, Spinner, buttonClasses } from "@/ui";
import { Outcome, linkClasses } from "./shared";

/** Without a link token: asks for a reset link. With one: sets the new password. */
export function ResetPasswordPage() {
  const token = useLinkToken();
  return <AuthLayout>{token === null ? <RequestForm /> : <NewPasswordForm token={token} />}</AuthLayout>;
}

function RequestForm() {
  const { t } = useTranslation();
  const language = useLanguage();
  const [email, setEmail] = useState("");
  const [invalid, setInvalid] = useState(false);
  const [sentTo, setSentTo] = useState<string | null>(null);
  const request = requestPasswordReset.useMutation({ meta: { toastHandled: true } });

  if (sentTo !== null) {
    return (
      <Outcome icon={Mail} tone="primary" title={t("reset.sent.title")} text={t("reset.sent.text", { email: sentTo })}>
        <Link to="/login" className={buttonClasses({ variant: "outline", size: "form", className: "w-full" })}>
          {t("reset.backToSignIn")}
        </Link>
      </Outcome>
    );
  }

  const submit = (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    if (request.isPending) return;
    if (!looksLikeEmail(email)) {
      setInvalid(true);
      return;
    }
    request.mutate(
      { data: { email: email.trim(), language: requestLanguage(language) } },
      { onSuccess: () => setSentTo(email) },
    );
  };

  return (
    <div>
      <AuthHeading title={t("reset.request.title")} subtitle={t("reset.request.subtitle")} />
      <form noValidate onSubmit={submit} className="grid gap-4">
        {request.isError && <AuthErrorAlert error={request.error} />}
        <Field label={t("auth.signIn.email")} error={invalid ? t("signup.email.invalid") : undefined}>
          <Input
            type="email"
            name="email"
            autoComplete="username"
            autoFocus
            value={email}
            onChange={(event) => {
              setEmail(event.target.value);
              setInvalid(false);
            }}
          />
        </Field>
        <Button type="submit" size="form" className="w-full" disabled={request.isPending}>
          {request.isPending && <Spinner />}
          {t("reset.request.submit")}
        </Button>
      </form>
      <p className="mt-6 text-sm">
        <Link to="/login" className={linkClasses}>
          {t("reset.backToSignIn")}
        </Link>
      </p>
    </div>
  );
}

const codeOf = (error: unknown) => (error instanceof ApiError ? error.code : null);

function NewPasswordForm({ token }: { token: string }) {
  const { t } = useTranslation();
  const [password, setPassword] = useState("");
  const [short, setShort] = useState(false);
  const save = confirmPasswordReset.useMutation({ meta: { toastHandled: true }, gcTime: 0 });
  const code = codeOf(save.error);

  if (save.isSuccess) {
    return (
      <Outcome icon={CircleCheck} tone="success" title={t("reset.done.title")} text={t("reset.done.text")}>
        <Link to="/login" className={buttonClasses({ size: "form", className: "w-full" })}>
          {t("reset.done.signIn")}
        </Link>
      </Outcome>
    );
  }
  if (code === "reset_invalid") {
    return (
      <div className="grid gap-4">
        <AuthHeading title={t("reset.invalid.title")} />
        <Alert tone="error" title={t("auth.error.reset_invalid")}>
          {t("reset.invalid.next")}
        </Alert>
        {/* A whole new document, so the request form starts empty. */}
        <a href="/reset-password" className={buttonClasses({ size: "form", className: "w-full" })}>
          {t("reset.invalid.again")}
        </a>
      </div>
    );
  }

  const submit = (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    if (save.isPending) return;
    if (!passwordLongEnough(password)) {
      setShort(true);
      return;
    }
    setShort(false);
    save.mutate({ data: { token, password } }, { onError: (error) => setShort(codeOf(error) === "weak_password") });
  };

  return (
    <div>
      <AuthHeading title={t("reset.set.title")} subtitle={t("reset.set.subtitle")} />
      <form noValidate onSubmit={submit} className="grid gap-4">
        {save.isError && code !== "weak_password" && <AuthErrorAlert error={save.error} />}
        <PasswordField
          label={t("reset.set.password")}
          name="password"
          autoComplete="new-password"
          autoFocus
          value={password}
          onChange={(value) => {
            setPassword(value);
            setShort(false);
          }}
          description={t("signup.password.hint", { count: PASSWORD_MIN_LENGTH })}
          error={short ? t("signup.password.short") : undefined}
        />
        <Button type="submit" size="form" className="w-full" disabled={save.isPending}>
          {save.isPending && <Spinner />}
          {t("reset.set.submit")}
        </Button>
      </form>
    </div>
  );
}
