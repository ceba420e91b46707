import { createFileRoute } from "@tanstack/react-router";
import { TemplatesPage } from "@/templates";
import { SettingsPage } from "./-settings-page";

function TemplatesSettingsRoute() {
  return (
    <SettingsPage>
      <TemplatesPage />
    </SettingsPage>
  );
}

export const Route = createFileRoute("/settings/templates")({ component: TemplatesSettingsRoute });
