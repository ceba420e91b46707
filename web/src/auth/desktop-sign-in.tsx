import { useQueryClient } from "@tanstack/react-query";
import { ExternalLink, Server } from "lucide-react";
import { useEffect, useRef, useState, type FormEvent } from "react";
import { useTranslation } from "react-i18next";
import { shellErrorCode, type BrowserSignIn } from "@/desktop";
import { Alert, Button, Field, Input, Spinner } from "@/ui";
import { AuthHeading, AuthLayout } from "./layout";

/** The example host of the server field and of the "invalid_server" text. */
export const EXAMPLE_SERVER = "support.example.com";

export const desktopErrorCodes = ["invalid_server", "denied", "timed_out", "browser", "network", "invalid_grant"] as const;

export type DesktopErrorCode = (typeof desktopErrorCodes)[number] | "internal";

/** The shown code of a failed sign-in: the failure's own code when the page has a text for it, else "internal". */
export function desktopErrorCode(failure: unknown): DesktopErrorCode {
  const code = shellErrorCode(failure);
  return (desktopErrorCodes as readonly string[]).includes(code) ? (code as DesktopErrorCode) : "internal";
}

export interface DesktopSignInProps {
  bridge: BrowserSignIn;
  onSignedIn: () => void;
}

/** Signing in inside the desktop program: the server address, then the system browser. */
export function DesktopSignIn({ bridge, onSignedIn }: DesktopSignInProps) {
  const { t } = useTranslation();
  const queryClient = useQueryClient();
  const [server, setServer] = useState("");
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<DesktopErrorCode | null>(null);
  const mounted = useRef(false);
  const asked = useRef(false);

  useEffect(() => {
    mounted.current = true;
    if (!asked.current) {
      asked.current = true;
      bridge.storedServer().then(
        (stored) => {
          // Only into a field the person has not typed in yet, and only while the page is still shown.
          if (mounted.current && typeof stored === "string" && stored !== "") {
            setServer((current) => (current === "" ? stored : current));
          }
        },
        () => {},
      );
    }
    return () => {
      mounted.current = false;
    };
  }, [bridge]);

  const submit = async (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    if (busy) return;
    const address = server.trim();
    if (address === "") {
      setError("invalid_server");
      return;
    }
    setError(null);
    setBusy(true);
    try {
      await bridge.signIn(address);
      // The screens fetch again with the new session.
      void queryClient.invalidateQueries();
      onSignedIn();
    } catch (failure) {
      setError(desktopErrorCode(failure));
    } finally {
      setBusy(false);
    }
  };

  return (
    <AuthLayout>
      <AuthHeading title={t("desktop.signIn.title")} subtitle={t("desktop.signIn.subtitle")} />
      <form noValidate onSubmit={(event) => void submit(event)} className="grid gap-4">
        {error !== null && error !== "invalid_server" && <Alert tone="error" title={t(`desktop.error.${error}`)} />}
        <Field
          label={t("desktop.signIn.server")}
          description={t("desktop.signIn.serverHint")}
          error={error === "invalid_server" ? t("desktop.error.invalid_server") : undefined}
        >
          <Input
            name="server"
            inputMode="url"
            autoComplete="url"
            autoCapitalize="none"
            spellCheck={false}
            autoFocus
            placeholder={EXAMPLE_SERVER}
            disabled={busy}
            value={server}
            onChange={(event) => setServer(event.target.value)}
          />
        </Field>
        {busy ? (
          <Alert tone="info" title={t("desktop.signIn.waitingTitle")}>
            <span className="flex items-center gap-2">
              <Spinner className="text-primary" />
              {t("desktop.signIn.waiting")}
            </span>
          </Alert>
        ) : (
          <Button type="submit" size="form" className="w-full">
            <ExternalLink aria-hidden />
            {t("desktop.signIn.submit")}
          </Button>
        )}
        <p className="flex items-start gap-2 text-xs text-muted-foreground">
          <Server aria-hidden className="mt-px size-3.5 shrink-0" />
          {t("desktop.signIn.note")}
        </p>
      </form>
    </AuthLayout>
  );
}
