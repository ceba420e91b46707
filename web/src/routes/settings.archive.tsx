import { createFileRoute } from "@tanstack/react-router";
import { SettingsPlaceholder } from "./-placeholder";

function ArchiveSettingsRoute() {
  return <SettingsPlaceholder title="archive.title" />;
}

export const Route = createFileRoute("/settings/archive")({ component: ArchiveSettingsRoute });
