// The workspace of shared notes and files; its address holds the filters and the open item.

import { createFileRoute, useNavigate } from "@tanstack/react-router";
import { useCallback } from "react";
import { useTranslation } from "react-i18next";
import { AppShell, SessionGate } from "@/app-shell";
import { validateWorkspaceSearch, WorkspacePage, type WorkspaceSearch } from "@/workspace";
import { useGoToSignIn } from "./-go-to-sign-in";

function WorkspaceRoute() {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const search = Route.useSearch();
  const goToSignIn = useGoToSignIn();
  const onChange = useCallback((next: WorkspaceSearch) => void navigate({ to: "/workspace", search: next }), [navigate]);
  return (
    <SessionGate>
      {(user) => (
        <AppShell user={user} onSignedOut={goToSignIn}>
          <main id="main" className="flex min-h-0 flex-1 flex-col">
            <h1 className="sr-only">{t("app.name")}</h1>
            <WorkspacePage search={search} onChange={onChange} me={user.id} role={user.role} />
          </main>
        </AppShell>
      )}
    </SessionGate>
  );
}

export const Route = createFileRoute("/workspace")({ validateSearch: validateWorkspaceSearch, component: WorkspaceRoute });
