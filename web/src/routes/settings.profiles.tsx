import { createFileRoute } from "@tanstack/react-router";
import { SettingsPlaceholder } from "./-placeholder";

function ProfilesSettingsRoute() {
  return <SettingsPlaceholder title="profiles.title" />;
}

export const Route = createFileRoute("/settings/profiles")({ component: ProfilesSettingsRoute });
