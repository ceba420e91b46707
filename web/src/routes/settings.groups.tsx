import { createFileRoute } from "@tanstack/react-router";
import { SettingsPlaceholder } from "./-placeholder";

function GroupsSettingsRoute() {
  return <SettingsPlaceholder title="groups.title" />;
}

export const Route = createFileRoute("/settings/groups")({ component: GroupsSettingsRoute });
