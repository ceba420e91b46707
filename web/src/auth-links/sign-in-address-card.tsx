import { useState, type FormEvent } from "react";
import { useTranslation } from "react-i18next";
import { AuthErrorAlert, PasswordField } from "@/auth";
import { useLanguage, type TextKey } from "@/i18n";
import { ApiError, requestEmailChange } from "@/public";
import { looksLikeEmail, requestLanguage } from "@/signup";
import { Alert, Button, Card, CardContent, CardDescription, CardHeader, CardTitle, Field, Input, Spinner } from "@/ui";

const fieldOfCode: Readonly<Record<string, "address" | "password">> = { user_exists: "address", wrong_password: "password" };

const textOfCode: Readonly<Record<string, TextKey>> = {
  user_exists: "auth.error.user_exists",
  wrong_password: "auth.error.wrong_password",
};

/** The account page's card of the sign-in address, with the form that asks to change it. */
export function SignInAddressCard({ email }: { email: string }) {
  const { t } = useTranslation();
  const [open, setOpen] = useState(false);
  // After the form closes, the focus goes back to the button that opened it.
  const [closed, setClosed] = useState(false);
  return (
    <Card>
      <CardHeader>
        <CardTitle>{t("emailChange.title")}</CardTitle>
        <CardDescription>{t("emailChange.description")}</CardDescription>
      </CardHeader>
      <CardContent className="grid gap-4">
        <p className="text-sm font-medium break-all">{email}</p>
        {open ? (
          <ChangeForm
            email={email}
            onClose={() => {
              setOpen(false);
              setClosed(true);
            }}
          />
        ) : (
          <div>
            <Button type="button" variant="outline" size="sm" autoFocus={closed} onClick={() => setOpen(true)}>
              {t("emailChange.open")}
            </Button>
          </div>
        )}
      </CardContent>
    </Card>
  );
}

function ChangeForm({ email, onClose }: { email: string; onClose: () => void }) {
  const { t } = useTranslation();
  const language = useLanguage();
  const [address, setAddress] = useState("");
  const [password, setPassword] = useState("");
  const [invalid, setInvalid] = useState(false);
  const [fieldError, setFieldError] = useState<{ field: "address" | "password"; key: TextKey } | null>(null);
  // The password lives in this form only: the mutation keeps nothing once it is done.
  const change = requestEmailChange.useMutation<{ email: string }>({ meta: { toastHandled: true }, gcTime: 0 });

  if (change.isSuccess) {
    return (
      <Alert tone="success" title={t("emailChange.sent", { email: change.data.email })}>
        {t("emailChange.sentNext")}
      </Alert>
    );
  }

  const submit = (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    if (change.isPending || password === "") return;
    if (!looksLikeEmail(address)) {
      setInvalid(true);
      return;
    }
    setFieldError(null);
    change.mutate(
      { data: { email: address.trim(), password, language: requestLanguage(language) } },
      {
        onError: (error) => {
          const code = error instanceof ApiError ? error.code : "";
          const field = Object.hasOwn(fieldOfCode, code) ? fieldOfCode[code]! : null;
          setFieldError(field ? { field, key: textOfCode[code]! } : null);
        },
      },
    );
  };

  const addressError = invalid ? t("signup.email.invalid") : fieldError?.field === "address" ? t(fieldError.key) : undefined;
  const passwordError = fieldError?.field === "password" ? t(fieldError.key) : undefined;

  return (
    <form noValidate onSubmit={submit} className="grid gap-4">
      {/* For password managers: the account the password belongs to. */}
      <input
        type="email"
        name="username"
        autoComplete="username"
        value={email}
        readOnly
        tabIndex={-1}
        aria-hidden
        className="sr-only"
      />
      {change.isError && fieldError === null && <AuthErrorAlert error={change.error} />}
      <Field label={t("emailChange.new")} error={addressError}>
        <Input
          type="email"
          name="new-email"
          autoComplete="off"
          autoFocus
          value={address}
          onChange={(event) => {
            setAddress(event.target.value);
            setInvalid(false);
            if (fieldError?.field === "address") setFieldError(null);
          }}
        />
      </Field>
      <PasswordField
        label={t("emailChange.password")}
        name="password"
        autoComplete="current-password"
        value={password}
        onChange={(value) => {
          setPassword(value);
          if (fieldError?.field === "password") setFieldError(null);
        }}
        error={passwordError}
      />
      <div className="flex justify-end gap-2">
        <Button type="button" variant="outline" onClick={onClose}>
          {t("common.cancel")}
        </Button>
        <Button type="submit" disabled={change.isPending || password === ""}>
          {change.isPending && <Spinner />}
          {t("emailChange.submit")}
        </Button>
      </div>
    </form>
  );
}
