import { useState, type FormEvent } from "react";
import { useTranslation } from "react-i18next";
import { verifyTotp } from "@/public";
import { Button, Field, Input, Spinner } from "@/ui";
import { codeComplete, codeDigits, recoveryComplete } from "./codes";
import { AuthErrorAlert } from "./error-alert";
import { AuthHeading } from "./layout";
import type { SessionRecord } from "./session";

export interface TotpChallengeProps {
  email: string;
  onAnswer: (record: SessionRecord) => void;
  /** "Use another address": the flow signs the half-open session out and starts over. */
  onBack: () => void;
  backPending?: boolean;
}

/** The second step of signing in: a code from the authenticator app, or a recovery code. */
export function TotpChallenge({ email, onAnswer, onBack, backPending = false }: TotpChallengeProps) {
  const { t } = useTranslation();
  const [mode, setMode] = useState<"app" | "recovery">("app");
  const [value, setValue] = useState("");
  const mutation = verifyTotp.useMutation<SessionRecord>({ meta: { toastHandled: true }, gcTime: 0 });
  const recovery = mode === "recovery";
  const ready = recovery ? recoveryComplete(value) : codeComplete(value);

  const switchMode = () => {
    setMode(recovery ? "app" : "recovery");
    setValue("");
    mutation.reset();
  };

  const submit = (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    if (!ready || mutation.isPending) return;
    mutation.mutate({ data: { code: value.trim() } }, { onSuccess: onAnswer });
  };

  return (
    <div>
      <AuthHeading
        title={t(recovery ? "auth.totp.recoveryTitle" : "auth.totp.title")}
        subtitle={t(recovery ? "auth.totp.recoverySubtitle" : "auth.totp.subtitle")}
      />
      <div className="mb-5 flex flex-wrap items-baseline gap-x-2 text-sm">
        <span className="text-muted-foreground">{t("auth.totp.signingInAs")}</span>
        <span className="font-medium break-all">{email}</span>
        <Button type="button" variant="link" size="xs" className="px-0" onClick={onBack} disabled={backPending}>
          {t("auth.totp.back")}
        </Button>
      </div>
      <form noValidate onSubmit={submit} className="grid gap-4">
        {mutation.isError && <AuthErrorAlert error={mutation.error} />}
        {recovery ? (
          <Field key="recovery" label={t("auth.totp.recoveryCode")} description={t("auth.totp.recoveryHint")}>
            <Input
              name="recovery-code"
              autoComplete="off"
              autoFocus
              spellCheck={false}
              autoCapitalize="characters"
              placeholder="XXXX-XXXX-XXXX-XXXX"
              className="font-mono uppercase"
              value={value}
              onChange={(event) => setValue(event.target.value)}
            />
          </Field>
        ) : (
          <Field key="app" label={t("auth.totp.code")}>
            <Input
              name="one-time-code"
              autoComplete="one-time-code"
              inputMode="numeric"
              autoFocus
              className="font-mono tracking-[0.3em]"
              value={value}
              onChange={(event) => setValue(codeDigits(event.target.value))}
            />
          </Field>
        )}
        <Button type="submit" size="form" className="w-full" disabled={!ready || mutation.isPending}>
          {mutation.isPending && <Spinner />}
          {t("auth.totp.submit")}
        </Button>
      </form>
      <Button type="button" variant="link" size="sm" className="mt-4 px-0" onClick={switchMode}>
        {t(recovery ? "auth.totp.useApp" : "auth.totp.useRecovery")}
      </Button>
    </div>
  );
}
