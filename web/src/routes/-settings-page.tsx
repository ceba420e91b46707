// The frame of a built settings page: the application frame and the settings frame around it.

import type { ReactNode } from "react";
import { AppShell, SessionGate, SettingsFrame } from "@/app-shell";
import type { SessionUser } from "@/start/session";
import { useGoToSignIn } from "./-go-to-sign-in";

/** A settings page that needs the signed-in person. */
export function SettingsRoutePage({ page }: { page: (user: SessionUser) => ReactNode }) {
  const goToSignIn = useGoToSignIn();
  return (
    <SessionGate>
      {(user) => (
        <AppShell user={user} onSignedOut={goToSignIn}>
          <main id="main" className="flex min-h-0 flex-1 flex-col">
            <SettingsFrame user={user}>{page(user)}</SettingsFrame>
          </main>
        </AppShell>
      )}
    </SessionGate>
  );
}

/** A settings page that needs nothing of the person. */
export function SettingsPage({ children }: { children: ReactNode }) {
  return <SettingsRoutePage page={() => children} />;
}
