// The contacts screen; its address holds the search text and the chosen contact.

import { createFileRoute, useNavigate } from "@tanstack/react-router";
import { useCallback } from "react";
import { useTranslation } from "react-i18next";
import { AppShell, SessionGate, useRights } from "@/app-shell";
import { ContactsPage, validateContactsSearch, type ContactsSearch } from "@/contacts";
import type { SessionUser } from "@/start/session";
import { useGoToSignIn } from "./-go-to-sign-in";

function Contacts({ user }: { user: SessionUser }) {
  const navigate = useNavigate();
  const search = Route.useSearch();
  const rights = useRights(user.role);
  const onChange = useCallback((next: ContactsSearch) => void navigate({ to: "/contacts", search: next }), [navigate]);
  return <ContactsPage search={search} onChange={onChange} mayOrderPrivacy={rights.holds("privacy.edit")} />;
}

function ContactsRoute() {
  const { t } = useTranslation();
  const goToSignIn = useGoToSignIn();
  return (
    <SessionGate>
      {(user) => (
        <AppShell user={user} onSignedOut={goToSignIn}>
          <main id="main" className="flex min-h-0 flex-1 flex-col">
            <h1 className="sr-only">{t("app.name")}</h1>
            <Contacts user={user} />
          </main>
        </AppShell>
      )}
    </SessionGate>
  );
}

export const Route = createFileRoute("/contacts")({ validateSearch: validateContactsSearch, component: ContactsRoute });
