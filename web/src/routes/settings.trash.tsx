import { createFileRoute } from "@tanstack/react-router";
import { SettingsPlaceholder } from "./-placeholder";

function TrashSettingsRoute() {
  return <SettingsPlaceholder title="trash.settingsTitle" />;
}

export const Route = createFileRoute("/settings/trash")({ component: TrashSettingsRoute });
