// Stand-ins for screens that are not built yet: each sits in the frame its
// screen will have, under its own title, and offers nothing it cannot do.

import { useNavigate } from "@tanstack/react-router";
import { useCallback } from "react";
import { useTranslation } from "react-i18next";
import { AppShell, SessionGate, SettingsFrame } from "@/app-shell";
import { Logo } from "@/ui";

/** After a sign-out: the sign-in page, in place of the screen that was open. */
export function useGoToSignIn(): () => Promise<void> {
  const navigate = useNavigate();
  return useCallback(() => navigate({ to: "/login", replace: true }), [navigate]);
}

function Title({ text }: { text: string }) {
  return <h1 className="text-xl font-semibold">{text}</h1>;
}

/** A signed-in screen: the application frame around its title. `title` is a text key, or the text itself with `fixed`. */
export function SignedInPlaceholder({ title, fixed = false }: { title: string; fixed?: boolean }) {
  const { t } = useTranslation();
  const goToSignIn = useGoToSignIn();
  return (
    <SessionGate>
      {(user) => (
        <AppShell user={user} onSignedOut={goToSignIn}>
          <main id="main" className="p-6">
            <Title text={fixed ? title : t(title)} />
          </main>
        </AppShell>
      )}
    </SessionGate>
  );
}

/** A settings page: the application frame and the settings frame around its title. */
export function SettingsPlaceholder({ title }: { title: string }) {
  const { t } = useTranslation();
  const goToSignIn = useGoToSignIn();
  return (
    <SessionGate>
      {(user) => (
        <AppShell user={user} onSignedOut={goToSignIn}>
          <main id="main" className="flex min-h-0 flex-1 flex-col">
            <SettingsFrame user={user}>
              <div className="p-6">
                <Title text={t(title)} />
              </div>
            </SettingsFrame>
          </main>
        </AppShell>
      )}
    </SessionGate>
  );
}

/** A page for people who are not signed in. */
export function PublicPlaceholder() {
  return (
    <main id="main" className="flex min-h-screen items-center justify-center p-6">
      <Logo />
    </main>
  );
}
