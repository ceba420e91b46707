import { createFileRoute } from "@tanstack/react-router";
import { SettingsPlaceholder } from "./-placeholder";

function TeamsSettingsRoute() {
  return <SettingsPlaceholder title="teams.title" />;
}

export const Route = createFileRoute("/settings/teams")({ component: TeamsSettingsRoute });
