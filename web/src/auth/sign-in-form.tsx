import { Link } from "@tanstack/react-router";
import { useEffect, useState, type FormEvent } from "react";
import { useTranslation } from "react-i18next";
import { allowedLink } from "@/desktop";
import { login } from "@/public";
import { Alert, Button, Field, Input, Spinner } from "@/ui";
import { AuthErrorAlert } from "./error-alert";
import { AuthHeading } from "./layout";
import { PasswordField } from "./password-field";
import type { SessionRecord } from "./session";
import { takeSignedOutMark, useSiteCompany } from "@/start/session";

const linkClasses = "font-medium text-primary underline-offset-4 hover:underline";

/**
 * The marker left by a sign-out, read and removed when the form is first
 * shown. React keeps the first result of a state initialiser (strict mode
 * calls it twice and drops the second), so the mark is taken exactly once.
 */
function useSignedOutMark(): boolean {
  const [present] = useState(takeSignedOutMark);
  return present;
}

/** While the company is known the window is titled after it; the earlier title comes back afterwards. */
function useCompanyTitle(name: string | undefined): void {
  useEffect(() => {
    if (name === undefined) return;
    const earlier = document.title;
    document.title = `${name} — Brindlecast`;
    return () => {
      document.title = earlier;
    };
  }, [name]);
}

export function SignInForm({ onAnswer }: { onAnswer: (record: SessionRecord) => void }) {
  const { t } = useTranslation();
  const company = useSiteCompany({ signedIn: false });
  const signedOut = useSignedOutMark();
  useCompanyTitle(company?.name);

  const [email, setEmail] = useState("");
  const [password, setPassword] = useState("");
  const [missing, setMissing] = useState({ email: false, password: false });
  const mutation = login.useMutation<SessionRecord>({ meta: { toastHandled: true }, gcTime: 0 });

  const submit = (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    if (mutation.isPending) return;
    const address = email.trim();
    const next = { email: address === "", password: password === "" };
    setMissing(next);
    if (next.email || next.password) return;
    mutation.mutate({ data: { email: address, password } }, { onSuccess: onAnswer });
  };

  const otherCompany = company?.site_login_url ? allowedLink(company.site_login_url) : null;

  return (
    <div>
      <AuthHeading title={t("auth.signIn.title")} subtitle={t("auth.signIn.subtitle")} />
      {company && (
        <p className="mb-5 flex flex-wrap items-baseline gap-x-2 text-sm">
          <span className="text-muted-foreground">{t("auth.signIn.company")}</span>
          <span className="font-medium">{company.name}</span>
          {otherCompany && (
            <a href={otherCompany} className={linkClasses}>
              {t("auth.signIn.otherCompany")}
            </a>
          )}
        </p>
      )}
      <form noValidate onSubmit={submit} className="grid gap-4">
        {mutation.isError ? (
          <AuthErrorAlert error={mutation.error} />
        ) : (
          signedOut && <Alert tone="success" title={t("auth.signIn.signedOut")} />
        )}
        <Field label={t("auth.signIn.email")} error={missing.email ? t("auth.signIn.emailMissing") : undefined}>
          <Input
            type="email"
            name="email"
            autoComplete="username"
            autoFocus
            value={email}
            onChange={(event) => setEmail(event.target.value)}
          />
        </Field>
        <PasswordField
          label={t("auth.signIn.password")}
          name="password"
          autoComplete="current-password"
          value={password}
          onChange={setPassword}
          error={missing.password ? t("auth.signIn.passwordMissing") : undefined}
        />
        <div className="-mt-1 text-sm">
          <Link to="/reset-password" className={linkClasses}>
            {t("auth.signIn.forgot")}
          </Link>
        </div>
        <Button type="submit" size="form" className="w-full" disabled={mutation.isPending}>
          {mutation.isPending && <Spinner />}
          {t("auth.signIn.submit")}
        </Button>
      </form>
      <p className="mt-6 text-sm text-muted-foreground">
        {company ? (
          t("auth.signIn.askAdmin")
        ) : (
          <>
            {t("auth.signIn.noAccount")}{" "}
            <Link to="/signup" className={linkClasses}>
              {t("auth.signIn.register")}
            </Link>
          </>
        )}
      </p>
    </div>
  );
}
