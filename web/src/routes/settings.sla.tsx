import { createFileRoute } from "@tanstack/react-router";
import { SlaPage } from "@/sla";
import { SettingsPage } from "./-settings-page";

function SlaSettingsRoute() {
  return (
    <SettingsPage>
      <SlaPage />
    </SettingsPage>
  );
}

export const Route = createFileRoute("/settings/sla")({ component: SlaSettingsRoute });
