import { createFileRoute } from "@tanstack/react-router";
import { SettingsPlaceholder } from "./-placeholder";

function TemplatesSettingsRoute() {
  return <SettingsPlaceholder title="templates.title" />;
}

export const Route = createFileRoute("/settings/templates")({ component: TemplatesSettingsRoute });
