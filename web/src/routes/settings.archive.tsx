import { createFileRoute } from "@tanstack/react-router";
import { ArchivePage } from "@/archive";
import { SettingsRoutePage } from "./-settings-page";

function ArchiveSettingsRoute() {
  return <SettingsRoutePage page={(user) => <ArchivePage role={user.role} />} />;
}

export const Route = createFileRoute("/settings/archive")({ component: ArchiveSettingsRoute });
