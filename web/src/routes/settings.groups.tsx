import { createFileRoute } from "@tanstack/react-router";
import { GroupsPage } from "@/teams";
import { SettingsPage } from "./-settings-page";

function GroupsSettingsRoute() {
  return <SettingsPage><GroupsPage /></SettingsPage>;
}

export const Route = createFileRoute("/settings/groups")({ component: GroupsSettingsRoute });
