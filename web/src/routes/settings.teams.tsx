import { createFileRoute } from "@tanstack/react-router";
import { TeamsPage } from "@/teams";
import { SettingsPage } from "./-settings-page";

function TeamsSettingsRoute() {
  return <SettingsPage><TeamsPage /></SettingsPage>;
}

export const Route = createFileRoute("/settings/teams")({ component: TeamsSettingsRoute });
