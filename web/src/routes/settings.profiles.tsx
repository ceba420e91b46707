import { createFileRoute } from "@tanstack/react-router";
import { ProfilesPage } from "@/profiles";
import { SettingsRoutePage } from "./-settings-page";

function ProfilesSettingsRoute() {
  return <SettingsRoutePage page={(user) => <ProfilesPage user={user} />} />;
}

export const Route = createFileRoute("/settings/profiles")({ component: ProfilesSettingsRoute });
