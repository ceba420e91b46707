// The signed-in person's own page.

import { createFileRoute, useNavigate } from "@tanstack/react-router";
import { useCallback } from "react";
import { useTranslation } from "react-i18next";
import { AccountPage } from "@/account";
import { AppShell, SessionGate } from "@/app-shell";

function AccountRoute() {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const goToSignIn = useCallback(() => navigate({ to: "/login", replace: true }), [navigate]);
  return (
    <SessionGate>
      {(user) => (
        <AppShell user={user} onSignedOut={goToSignIn}>
          <main id="main" className="flex min-h-0 flex-1 flex-col overflow-y-auto">
            <h1 className="sr-only">{t("app.name")}</h1>
            <AccountPage user={user} />
          </main>
        </AppShell>
      )}
    </SessionGate>
  );
}

export const Route = createFileRoute("/account")({ component: AccountRoute });
