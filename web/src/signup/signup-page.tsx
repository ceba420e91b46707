import { useState, type FormEvent } from "react";
import { useTranslation } from "react-i18next";
import { AuthHeading, AuthLayout, PasswordField } from "@/auth";
import { useLanguage, type TextKey } from "@/i18n";
import { registerCompany } from "@/public";
import { Alert, Button, Field, Input, Spinner } from "@/ui";
import { SignupErrorAlert } from "./error-alert";
import { signupFieldError, type SignupField } from "./errors";
import { useRegistrationProof } from "./proof";
import { PASSWORD_MIN_LENGTH, looksLikeEmail, passwordLongEnough, requestLanguage } from "./rules";
import { SentView } from "./sent-view";
import { slugFromCompany, slugProblem } from "./slug";

const linkClasses = "font-medium text-primary underline-offset-4 hover:underline";

interface Values {
  company: string;
  slug: string;
  name: string;
  email: string;
  password: string;
}

type Problems = Partial<Record<SignupField, TextKey>>;

const empty: Values = { company: "", slug: "", name: "", email: "", password: "" };

/** Every local problem of the form at once. */
export function registrationProblems(values: Values): Problems {
  const problems: Problems = {};
  if (values.company.trim() === "") problems.company = "signup.company.missing";
  const slug = slugProblem(values.slug);
  if (slug !== null) problems.slug = `signup.slug.${slug}`;
  if (values.name.trim() === "") problems.name = "signup.name.missing";
  if (!looksLikeEmail(values.email)) problems.email = "signup.email.invalid";
  if (!passwordLongEnough(values.password)) problems.password = "signup.password.short";
  return problems;
}

interface Registered {
  slug: string;
  email: string;
  host: string;
}

/** A company registers itself: name, address, first administrator, and the browser check. */
export function SignupPage() {
  const [registered, setRegistered] = useState<Registered | null>(null);
  return <AuthLayout>{registered ? <SentView {...registered} /> : <SignupForm onRegistered={setRegistered} />}</AuthLayout>;
}

function SignupForm({ onRegistered }: { onRegistered: (registered: Registered) => void }) {
  const { t } = useTranslation();
  const language = useLanguage();
  const { proof, restart } = useRegistrationProof();
  const [values, setValues] = useState<Values>(empty);
  const [slugEdited, setSlugEdited] = useState(false);
  const [problems, setProblems] = useState<Problems>({});
  const mutation = registerCompany.useMutation<{ host: string }>({ meta: { toastHandled: true }, gcTime: 0 });

  const change = (field: SignupField, value: string) => {
    setProblems(({ [field]: _cleared, ...rest }) => rest);
    setValues((current) => {
      const next = { ...current, [field]: value };
      if (field === "company" && !slugEdited) next.slug = slugFromCompany(value);
      return next;
    });
  };

  const changeSlug = (value: string) => {
    setSlugEdited(true);
    change("slug", value.toLowerCase());
  };

  const submit = (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    if (mutation.isPending) return;
    const found = registrationProblems(values);
    setProblems(found);
    if (Object.keys(found).length > 0 || proof.status !== "ready") return;
    const email = values.email.trim();
    const data = {
      company: values.company.trim(),
      slug: values.slug,
      name: values.name.trim(),
      email,
      password: values.password,
      language: requestLanguage(language),
      captcha: proof.token,
    };
    mutation.mutate(
      { data },
      {
        onSuccess: (answer) => onRegistered({ slug: values.slug, email, host: answer.host }),
        onError: (error) => {
          const field = signupFieldError(error);
          if (field) setProblems((current) => ({ [field.field]: field.key, ...current }));
          // Every challenge is good for one request.
          restart();
        },
      },
    );
  };

  const solving = proof.status === "solving" && !mutation.isPending;
  const error = (field: SignupField) => (problems[field] ? t(problems[field]) : undefined);
  const alertError = mutation.isError && signupFieldError(mutation.error) === null ? mutation.error : null;
  const host = `${values.slug === "" ? t("signup.slug.placeholder") : values.slug}.${window.location.hostname}`;

  return (
    <div>
      <AuthHeading title={t("signup.title")} subtitle={t("signup.subtitle")} />
      <form noValidate onSubmit={submit} className="grid gap-4">
        {alertError !== null && <SignupErrorAlert error={alertError} />}
        <Field label={t("signup.company.label")} error={error("company")}>
          <Input
            name="company"
            autoComplete="organization"
            autoFocus
            value={values.company}
            onChange={(event) => change("company", event.target.value)}
          />
        </Field>
        <Field label={t("signup.slug.label")} description={t("signup.slug.hint", { host })} error={error("slug")}>
          <Input
            name="slug"
            autoComplete="off"
            autoCapitalize="off"
            autoCorrect="off"
            spellCheck={false}
            value={values.slug}
            onChange={(event) => changeSlug(event.target.value)}
          />
        </Field>
        <Field label={t("signup.name.label")} error={error("name")}>
          <Input name="name" autoComplete="name" value={values.name} onChange={(event) => change("name", event.target.value)} />
        </Field>
        <Field label={t("signup.email.label")} description={t("signup.email.hint")} error={error("email")}>
          <Input
            type="email"
            name="email"
            autoComplete="email"
            value={values.email}
            onChange={(event) => change("email", event.target.value)}
          />
        </Field>
        <PasswordField
          label={t("signup.password.label")}
          name="password"
          autoComplete="new-password"
          value={values.password}
          onChange={(value) => change("password", value)}
          description={t("signup.password.hint", { count: PASSWORD_MIN_LENGTH })}
          error={error("password")}
        />
        {proof.status === "failed" && (
          <Alert tone="error" title={t("signup.captcha.failed")}>
            <Button type="button" variant="link" className="h-auto p-0" onClick={restart}>
              {t("signup.captcha.retry")}
            </Button>
          </Alert>
        )}
        <Button type="submit" size="form" className="w-full" disabled={mutation.isPending || proof.status !== "ready"}>
          {(solving || mutation.isPending) && <Spinner />}
          {solving ? t("signup.captcha.solving") : t("signup.submit")}
        </Button>
        <p className="text-xs text-muted-foreground">
          {t("signup.legal")}{" "}
          <a
            href={language === "de" ? "/de/datenschutz" : "/privacy"}
            target="_blank"
            rel="noreferrer"
            className={linkClasses}
          >
            {t("signup.privacy")}
          </a>
        </p>
      </form>
    </div>
  );
}
