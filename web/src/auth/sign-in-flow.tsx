import { useQueryClient } from "@tanstack/react-query";
import { useState } from "react";
import { logout } from "@/public";
import { Spinner } from "@/ui";
import { AuthErrorAlert } from "./error-alert";
import { acceptSessionRecord, dropSessionRecord, fetchSessionRecord, type SessionRecord } from "./session";
import { SignInForm } from "./sign-in-form";
import { TotpChallenge } from "./totp-challenge";
import { TotpSetup } from "./totp-setup";

/**
 * Signing in with e-mail and password, then the code step or the mandatory
 * two-factor set-up when the server asks for one; `onSignedIn` once the
 * session is active.
 */
export function SignInFlow({ onSignedIn }: { onSignedIn: () => void }) {
  const queryClient = useQueryClient();
  const [record, setRecord] = useState<SessionRecord | null>(null);
  const [leaving, setLeaving] = useState(false);
  const [finishError, setFinishError] = useState<unknown>(null);

  const accept = (next: SessionRecord) => {
    acceptSessionRecord(queryClient, next);
    setRecord(next);
    if (next.stage === "active") onSignedIn();
  };

  const startOver = async () => {
    setLeaving(true);
    try {
      await logout.fetch({});
    } catch {
      // The half-open session ends on the server by itself; the page starts over all the same.
    }
    dropSessionRecord(queryClient);
    setLeaving(false);
    setRecord(null);
  };

  const finishSetUp = async () => {
    setFinishError(null);
    try {
      const fresh = await fetchSessionRecord(queryClient);
      setRecord(fresh);
      onSignedIn();
    } catch (error) {
      setFinishError(error);
    }
  };

  switch (record?.stage) {
    case undefined:
      return <SignInForm onAnswer={accept} />;
    case "totp_required":
      return (
        <TotpChallenge
          email={record.user.email}
          onAnswer={accept}
          onBack={() => void startOver()}
          backPending={leaving}
        />
      );
    case "totp_setup_required":
      return (
        <div className="grid gap-4">
          {finishError !== null && <AuthErrorAlert error={finishError} />}
          <TotpSetup mandatory onEnabled={() => void finishSetUp()} />
        </div>
      );
    default:
      // Signed in: the page is on its way elsewhere.
      return (
        <div className="flex justify-center py-10">
          <Spinner className="size-6 text-muted-foreground" />
        </div>
      );
  }
}
