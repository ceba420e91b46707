import { Link } from "@tanstack/react-router";
import { CircleCheck } from "lucide-react";
import { useState, type FormEvent } from "react";
import { useTranslation } from "react-i18next";
import { AuthHeading, AuthLayout, PasswordField, authErrorKey, retryAfterOf, retryMinutes } from "@/auth";
import type { TextKey } from "@/i18n";
import { ApiError, acceptInvitation, previewInvitation } from "@/public";
import { PASSWORD_MIN_LENGTH, passwordLongEnough, useLinkToken, useOnce } from "@/signup";
import { Alert, Button, Field, Input, Spinner, buttonClasses } from "@/ui";
import { Outcome, Working, linkClasses } from "./shared";

export interface InvitationPreview {
  company: string;
  role: string;
  email: string;
}

const ROLES = new Set(["agent", "team_lead", "admin", "auditor"]);

/** The link of an invitation e-mail: who invites, for which role, and the new account's name and password. */
export function InvitePage() {
  const token = useLinkToken();
  return <AuthLayout>{token === null ? <InvalidView text="invite.noToken" /> : <Invitation token={token} />}</AuthLayout>;
}

function InvalidView({ text }: { text: TextKey }) {
  const { t } = useTranslation();
  return (
    <div>
      <AuthHeading title={t("invite.invalidTitle")} />
      <Alert tone="error" title={t(text)}>
        {t("invite.invalidNext")}
      </Alert>
    </div>
  );
}

function Invitation({ token }: { token: string }) {
  const { t } = useTranslation();
  const preview = previewInvitation.useMutation<InvitationPreview>({ meta: { toastHandled: true } });
  useOnce(() => preview.mutate({ data: { token } }));
  if (preview.isError) return <InvalidView text={authErrorKey(preview.error)} />;
  if (!preview.isSuccess) return <Working text={t("invite.loading")} />;
  return <InviteForm token={token} preview={preview.data} />;
}

function InviteForm({ token, preview }: { token: string; preview: InvitationPreview }) {
  const { t } = useTranslation();
  const [name, setName] = useState("");
  const [password, setPassword] = useState("");
  const [problems, setProblems] = useState<{ name?: TextKey; password?: TextKey }>({});
  const accept = acceptInvitation.useMutation<{ email: string }>({ meta: { toastHandled: true }, gcTime: 0 });

  if (accept.isSuccess) {
    return (
      <Outcome icon={CircleCheck} tone="success" title={t("invite.done.title")} text={t("invite.done.text", { email: accept.data.email })}>
        <Link to="/login" className={buttonClasses({ size: "form", className: "w-full" })}>
          {t("invite.done.signIn")}
        </Link>
      </Outcome>
    );
  }

  const submit = (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    if (accept.isPending) return;
    const found: typeof problems = {};
    if (name.trim() === "") found.name = "invite.name.missing";
    if (!passwordLongEnough(password)) found.password = "signup.password.short";
    setProblems(found);
    if (found.name || found.password) return;
    accept.mutate(
      { data: { token, name: name.trim(), password } },
      {
        onError: (error) => {
          if (error instanceof ApiError && error.code === "weak_password") setProblems({ password: "signup.password.short" });
        },
      },
    );
  };

  const weak = accept.error instanceof ApiError && accept.error.code === "weak_password";
  const userExists = accept.error instanceof ApiError && accept.error.code === "user_exists";
  const retry = retryAfterOf(accept.error);
  const role = ROLES.has(preview.role) ? t(`role.${preview.role}` as TextKey) : preview.role;

  return (
    <div>
      <AuthHeading title={t("invite.title", { company: preview.company })} subtitle={t("invite.subtitle", { role })} />
      <form noValidate onSubmit={submit} className="grid gap-4">
        {accept.isError && !weak && (
          <Alert tone="error" title={t(authErrorKey(accept.error))}>
            {retry !== undefined && <p>{t("auth.error.retry_in", { minutes: retryMinutes(retry) })}</p>}
            {userExists && (
              <Link to="/login" className={linkClasses}>
                {t("invite.signInInstead")}
              </Link>
            )}
          </Alert>
        )}
        <Field label={t("signup.email.label")} description={t("invite.emailFixed")}>
          <Input type="email" name="email" autoComplete="username" readOnly value={preview.email} />
        </Field>
        <Field label={t("signup.name.label")} error={problems.name ? t(problems.name) : undefined}>
          <Input
            name="name"
            autoComplete="name"
            autoFocus
            value={name}
            onChange={(event) => {
              setName(event.target.value);
              setProblems(({ name: _cleared, ...rest }) => rest);
            }}
          />
        </Field>
        <PasswordField
          label={t("signup.password.label")}
          name="password"
          autoComplete="new-password"
          value={password}
          onChange={(value) => {
            setPassword(value);
            setProblems(({ password: _cleared, ...rest }) => rest);
          }}
          description={t("signup.password.hint", { count: PASSWORD_MIN_LENGTH })}
          error={problems.password ? t(problems.password) : undefined}
        />
        <Button type="submit" size="form" className="w-full" disabled={accept.isPending}>
          {accept.isPending && <Spinner />}
          {t("invite.submit")}
        </Button>
      </form>
    </div>
  );
}
