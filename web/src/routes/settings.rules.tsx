import { createFileRoute } from "@tanstack/react-router";
import { SettingsPlaceholder } from "./-placeholder";

function RulesSettingsRoute() {
  return <SettingsPlaceholder title="rules.title" />;
}

export const Route = createFileRoute("/settings/rules")({ component: RulesSettingsRoute });
