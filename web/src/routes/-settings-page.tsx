// The frame of a built settings page: the application frame and the settings frame around it.

import type { ReactNode } from "react";
import { AppShell, SessionGate, SettingsFrame } from "@/app-shell";
import { useGoToSignIn } from "./-placeholder";

export function SettingsPage({ children }: { children: ReactNode }) {
  const goToSignIn = useGoToSignIn();
  return (
    <SessionGate>
      {(user) => (
        <AppShell user={user} onSignedOut={goToSignIn}>
          <main id="main" className="flex min-h-0 flex-1 flex-col">
            <SettingsFrame user={user}>{children}</SettingsFrame>
          </main>
        </AppShell>
      )}
    </SessionGate>
  );
}
