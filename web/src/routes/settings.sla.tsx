import { createFileRoute } from "@tanstack/react-router";
import { SettingsPlaceholder } from "./-placeholder";

function SlaSettingsRoute() {
  return <SettingsPlaceholder title="sla.title" />;
}

export const Route = createFileRoute("/settings/sla")({ component: SlaSettingsRoute });
