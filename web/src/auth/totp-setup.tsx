import { useCallback, useEffect, useRef, useState, type FormEvent } from "react";
import { useTranslation } from "react-i18next";
import { enableTotp, setUpTotp } from "@/public";
import { Button, Field, Input, Spinner } from "@/ui";
import { codeComplete, codeDigits } from "./codes";
import { AuthErrorAlert } from "./error-alert";
import { AuthHeading } from "./layout";
import { QrCode } from "./qr-code";
import { RecoveryCodes } from "./recovery-codes";

export interface TotpSetupProps {
  mandatory: boolean;
  embedded?: boolean;
  onEnabled: () => void;
  onCancel?: () => void;
}

interface SetupAnswer {
  uri: string;
  secret: string;
}

// The secret and the recovery codes live in this component's state only:
// they are fetched directly, never through the query or mutation cache.
type Phase =
  | { step: "loading" }
  | { step: "failed"; error: unknown }
  | { step: "code"; uri: string; secret: string }
  | { step: "codes"; codes: readonly string[] };

/** Turning on two-factor sign-in: QR code and key, the first code, then the recovery codes. */
export function TotpSetup({ mandatory, embedded = false, onEnabled, onCancel }: TotpSetupProps) {
  const { t } = useTranslation();
  const [phase, setPhase] = useState<Phase>({ step: "loading" });
  const [code, setCode] = useState("");
  const [enabling, setEnabling] = useState(false);
  const [enableError, setEnableError] = useState<unknown>(null);
  const mounted = useRef(false);
  const started = useRef(false);

  const request = useCallback(() => {
    setUpTotp.fetch<SetupAnswer>({}).then(
      (answer) => {
        if (mounted.current) setPhase({ step: "code", uri: answer.uri, secret: answer.secret });
      },
      (error: unknown) => {
        if (mounted.current) setPhase({ step: "failed", error });
      },
    );
  }, []);

  // Once per display: the strict mode's second effect run finds it started.
  useEffect(() => {
    mounted.current = true;
    if (!started.current) {
      started.current = true;
      request();
    }
    return () => {
      mounted.current = false;
    };
  }, [request]);

  const retry = () => {
    setPhase({ step: "loading" });
    request();
  };

  const enable = async (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    if (!codeComplete(code) || enabling) return;
    setEnabling(true);
    setEnableError(null);
    try {
      const answer = await enableTotp.fetch<{ recovery_codes: string[] }>({ code });
      if (mounted.current) setPhase({ step: "codes", codes: answer.recovery_codes });
    } catch (error) {
      if (mounted.current) setEnableError(error);
    } finally {
      if (mounted.current) setEnabling(false);
    }
  };

  if (phase.step === "codes") return <RecoveryCodes codes={phase.codes} embedded={embedded} onContinue={onEnabled} />;

  return (
    <div className="grid gap-5">
      {!embedded && (
        <AuthHeading
          title={t("auth.setup.title")}
          subtitle={t(mandatory ? "auth.setup.mandatory" : "auth.setup.subtitle")}
        />
      )}
      {phase.step === "loading" && (
        <div className="flex justify-center py-8">
          <Spinner className="size-6 text-muted-foreground" />
        </div>
      )}
      {phase.step === "failed" && (
        <div className="grid gap-2">
          <AuthErrorAlert error={phase.error} />
          <Button type="button" variant="link" size="sm" className="justify-self-start px-0" onClick={retry}>
            {t("auth.setup.retry")}
          </Button>
        </div>
      )}
      {phase.step === "code" && (
        <>
          <section className="grid gap-3">
            <p className="text-sm">{t("auth.setup.step1")}</p>
            <QrCode text={phase.uri} className="justify-self-center" />
            <details className="text-sm">
              <summary className="cursor-pointer text-primary">{t("auth.setup.manual")}</summary>
              <code className="mt-2 block rounded-md bg-muted px-3 py-2 font-mono text-sm break-all">{phase.secret}</code>
            </details>
          </section>
          <form noValidate onSubmit={(event) => void enable(event)} className="grid gap-3">
            <p className="text-sm">{t("auth.setup.step2")}</p>
            <Field label={t("auth.totp.code")}>
              <Input
                name="one-time-code"
                autoComplete="one-time-code"
                inputMode="numeric"
                className="font-mono tracking-[0.3em]"
                value={code}
                onChange={(event) => setCode(codeDigits(event.target.value))}
              />
            </Field>
            {enableError !== null && <AuthErrorAlert error={enableError} />}
            <div className="flex gap-2">
              <Button type="submit" size="form" className="flex-1" disabled={!codeComplete(code) || enabling}>
                {enabling && <Spinner />}
                {t("auth.setup.enable")}
              </Button>
              {onCancel && (
                <Button type="button" variant="outline" size="form" onClick={onCancel}>
                  {t("twoFactor.cancel")}
                </Button>
              )}
            </div>
          </form>
        </>
      )}
    </div>
  );
}
