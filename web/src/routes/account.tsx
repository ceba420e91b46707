// The signed-in person's own page.

import { createFileRoute } from "@tanstack/react-router";
import { useTranslation } from "react-i18next";
import { AccountPage } from "@/account";
import { AppShell, SessionGate } from "@/app-shell";
import { OwnSignatureCard } from "@/signatures";
import { TextBlockList } from "@/text-blocks";
import { useGoToSignIn } from "./-go-to-sign-in";

function AccountRoute() {
  const { t } = useTranslation();
  const goToSignIn = useGoToSignIn();
  return (
    <SessionGate>
      {(user) => (
        <AppShell user={user} onSignedOut={goToSignIn}>
          <main id="main" className="flex min-h-0 flex-1 flex-col overflow-y-auto">
            <h1 className="sr-only">{t("app.name")}</h1>
            <AccountPage user={user} signatureCard={<OwnSignatureCard />} textBlocksCard={<TextBlockList shared={false} />} />
          </main>
        </AppShell>
      )}
    </SessionGate>
  );
}

export const Route = createFileRoute("/account")({ component: AccountRoute });
