// The inbox: its whole state lives in the address's search parameters.

import { createFileRoute, useNavigate } from "@tanstack/react-router";
import { useCallback } from "react";
import { useTranslation } from "react-i18next";
import { AppShell, SessionGate } from "@/app-shell";
import { InboxNavigationMore } from "@/inbox/navigation/navigation-more";
import { InboxPage } from "@/inbox/page/inbox-page";
import { InboxSearchBox } from "@/inbox/search/search-slot";
import { NewMailButton } from "@/mail-out";
import { InboxReader } from "@/reader";
import { validateInboxSearch, type InboxState } from "@/inbox/state";

function InboxRoute() {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const state = Route.useSearch();
  const goToSignIn = useCallback(() => navigate({ to: "/login", replace: true }), [navigate]);
  const onChange = useCallback((next: InboxState) => void navigate({ to: "/", search: next }), [navigate]);
  return (
    <SessionGate>
      {(user) => (
        <AppShell user={user} onSignedOut={goToSignIn}>
          <main id="main" className="flex min-h-0 flex-1 flex-col">
            <h1 className="sr-only">{t("app.name")}</h1>
            <InboxPage
              state={state}
              me={user.id}
              role={user.role}
              onChange={onChange}
              searchBox={InboxSearchBox}
              navigationMore={InboxNavigationMore}
              reader={InboxReader}
              newMail={NewMailButton}
            />
          </main>
        </AppShell>
      )}
    </SessionGate>
  );
}

export const Route = createFileRoute("/")({ validateSearch: validateInboxSearch, component: InboxRoute });
