import { createFileRoute } from "@tanstack/react-router";
import { AppShell, SessionGate, SettingsFrame } from "@/app-shell";
import { WebhooksPage } from "@/webhooks";
import { useGoToSignIn } from "./-go-to-sign-in";

function WebhooksSettingsRoute() {
  const goToSignIn = useGoToSignIn();
  return (
    <SessionGate>
      {(user) => (
        <AppShell user={user} onSignedOut={goToSignIn}>
          <main id="main" className="flex min-h-0 flex-1 flex-col">
            <SettingsFrame user={user}>
              <WebhooksPage />
            </SettingsFrame>
          </main>
        </AppShell>
      )}
    </SessionGate>
  );
}

export const Route = createFileRoute("/settings/webhooks")({ component: WebhooksSettingsRoute });
