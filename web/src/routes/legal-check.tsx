// The Arbiscan screen; its address holds the filters, the open analysis and the start form's address.

import { createFileRoute, useNavigate } from "@tanstack/react-router";
import { useCallback } from "react";
import { useTranslation } from "react-i18next";
import { AppShell, SessionGate, useArbiscanAvailability } from "@/app-shell";
import { LegalCheckPage, validateLegalCheckSearch, type LegalCheckSearch } from "@/legal-check";
import type { SessionUser } from "@/start/session";
import { useGoToSignIn } from "./-go-to-sign-in";

function LegalCheck({ user }: { user: SessionUser }) {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const search = Route.useSearch();
  const availability = useArbiscanAvailability(user.role);
  const onChange = useCallback((next: LegalCheckSearch) => void navigate({ to: "/legal-check", search: next }), [navigate]);
  if (availability === "pending") return <p className="p-4 text-sm text-muted-foreground">{t("legalCheck.loading")}</p>;
  if (availability === "denied") {
    return (
      <div className="p-4">
        <h1 className="mb-2 text-xl font-semibold">Arbiscan</h1>
        <p className="text-sm">{t("legalCheck.unavailable")}</p>
      </div>
    );
  }
  return <LegalCheckPage search={search} onChange={onChange} />;
}

function LegalCheckRoute() {
  const goToSignIn = useGoToSignIn();
  return (
    <SessionGate>
      {(user) => (
        <AppShell user={user} onSignedOut={goToSignIn}>
          <main id="main" className="flex min-h-0 flex-1 flex-col">
            <LegalCheck user={user} />
          </main>
        </AppShell>
      )}
    </SessionGate>
  );
}

export const Route = createFileRoute("/legal-check")({ validateSearch: validateLegalCheckSearch, component: LegalCheckRoute });
