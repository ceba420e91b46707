// The inbox. Until its screen exists, the route keeps the address state's
// list choice and shows the signed-in frame.

import { createFileRoute } from "@tanstack/react-router";
import { useTranslation } from "react-i18next";
import { AppShell, SessionGate } from "@/app-shell";
import { useGoToSignIn } from "./-placeholder";

const views = ["mine", "unassigned", "all"] as const;
type View = (typeof views)[number];

function validateSearch(search: Record<string, unknown>): { view: View } {
  const view = search.view;
  return { view: (views as readonly unknown[]).includes(view) ? (view as View) : "all" };
}

function InboxRoute() {
  const { t } = useTranslation();
  const goToSignIn = useGoToSignIn();
  return (
    <SessionGate>
      {(user) => (
        <AppShell user={user} onSignedOut={goToSignIn}>
          <main id="main" className="p-6">
            <h1 className="sr-only">{t("app.name")}</h1>
          </main>
        </AppShell>
      )}
    </SessionGate>
  );
}

export const Route = createFileRoute("/")({ validateSearch, component: InboxRoute });
