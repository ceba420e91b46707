import { useMutation, useQueryClient } from "@tanstack/react-query";
import { Check, Laptop, Smartphone } from "lucide-react";
import { useMemo, useState } from "react";
import { useTranslation } from "react-i18next";
import { ApiError, authorizeDesktop } from "@/public";
import { Alert, Button, Spinner } from "@/ui";
import { authorizeBody, clientKindOf, consentRequestOf, denyAddress, type ClientKind, type ConsentRequest } from "./consent";
import { AuthErrorAlert } from "./error-alert";
import { AuthHeading, AuthLayout } from "./layout";
import { sessionKey } from "./session";
import { SignInFlow } from "./sign-in-flow";
import { useSession } from "@/start/session";

/** Leaves the page for another address, keeping this page in the history. */
export type LeavePage = (address: string) => void;

const leaveByDocument: LeavePage = (address) => window.location.assign(address);

/** Where the server sends the browser on: only an http or https address is followed. */
function followable(address: unknown): string | null {
  if (typeof address !== "string") return null;
  try {
    const { protocol } = new URL(address);
    return protocol === "http:" || protocol === "https:" ? address : null;
  } catch {
    return null;
  }
}

export interface ConsentPageProps {
  /** The page address's query string, as it arrived. */
  search: string;
  leave?: LeavePage;
}

/** The browser's half of an app's sign-in: who asks, for whom, and Allow or Deny. */
export function ConsentPage({ search, leave = leaveByDocument }: ConsentPageProps) {
  const queryClient = useQueryClient();
  const session = useSession();
  const request = useMemo(() => consentRequestOf(search), [search]);

  let body;
  if (session.isPending) {
    body = (
      <div className="flex justify-center py-10">
        <Spinner className="size-6 text-muted-foreground" />
      </div>
    );
  } else if (!session.active || !session.data) {
    body = <SignInFlow onSignedIn={() => void queryClient.invalidateQueries({ queryKey: sessionKey, exact: true })} />;
  } else {
    body = <ConsentDecision request={request} email={session.data.user.email} leave={leave} />;
  }
  return <AuthLayout>{body}</AuthLayout>;
}

function ConsentDecision({ request, email, leave }: { request: ConsentRequest; email: string; leave: LeavePage }) {
  const { t } = useTranslation();
  const kind = clientKindOf(request);
  const [denied, setDenied] = useState(false);
  const authorize = useMutation({
    mutationKey: authorizeDesktop.mutationKey,
    meta: { toastHandled: true },
    mutationFn: async () => {
      const answer = await authorizeDesktop.fetch<{ redirect_to?: unknown }>(authorizeBody(request));
      const target = followable(answer?.redirect_to);
      // An answer the page cannot follow is a fault of the server: "Something went wrong".
      if (target === null) throw new ApiError(200, "invalid_redirect", "The server named no web address to go on to.");
      return target;
    },
    onSuccess: (target) => leave(target),
  });

  if (kind === null) {
    return (
      <>
        <AuthHeading title={t("auth.consent.invalidTitle")} />
        <Alert tone="error">{t("auth.consent.invalid")}</Alert>
      </>
    );
  }
  if (denied) {
    return (
      <>
        <AuthHeading title={t("auth.consent.deniedTitle")} />
        <Alert tone="info">{t("auth.consent.denied")}</Alert>
      </>
    );
  }

  const deny = () => {
    if (kind === "desktop") leave(denyAddress(request.redirect_uri, request.state));
    else setDenied(true);
  };

  return (
    <>
      <AuthHeading title={t(`auth.consent.${kind}.title`)} subtitle={t(`auth.consent.${kind}.subtitle`)} />
      <div className="grid gap-5">
        <AppLine kind={kind} device={request.device_label} />
        <ul className="grid gap-3 text-sm">
          <li className="flex gap-2">
            <Check aria-hidden className="mt-0.5 size-4 shrink-0 text-success" />
            <span>
              {t("auth.consent.asUser")} <strong className="font-medium break-all">{email}</strong>
            </span>
          </li>
          <li className="flex gap-2">
            <Check aria-hidden className="mt-0.5 size-4 shrink-0 text-success" />
            <span>{t("auth.consent.revocable")}</span>
          </li>
        </ul>
        {authorize.isError && <AuthErrorAlert error={authorize.error} />}
        <div className="grid grid-cols-2 gap-3">
          <Button type="button" variant="outline" size="form" onClick={deny}>
            {t("auth.consent.deny")}
          </Button>
          <Button
            type="button"
            size="form"
            disabled={authorize.isPending || authorize.isSuccess}
            onClick={() => authorize.mutate()}
          >
            {authorize.isPending && <Spinner />}
            {t("auth.consent.allow")}
          </Button>
        </div>
      </div>
    </>
  );
}

function AppLine({ kind, device }: { kind: ClientKind; device: string | undefined }) {
  const { t } = useTranslation();
  const Icon = kind === "desktop" ? Laptop : Smartphone;
  return (
    <div className="flex items-center gap-3 rounded-lg border bg-muted px-4 py-3">
      <Icon aria-hidden className="size-6 shrink-0 text-muted-foreground" />
      <div className="grid min-w-0">
        <span className="text-sm font-medium">{t(`auth.consent.${kind}.app`)}</span>
        <span className="truncate text-xs text-muted-foreground">{device ?? t("auth.consent.unnamedDevice")}</span>
      </div>
    </div>
  );
}
