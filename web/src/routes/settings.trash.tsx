import { createFileRoute } from "@tanstack/react-router";
import { TrashSettingsPage } from "@/trash-settings";
import { SettingsRoutePage } from "./-settings-page";

function TrashSettingsRoute() {
  return <SettingsRoutePage page={(user) => <TrashSettingsPage role={user.role} />} />;
}

export const Route = createFileRoute("/settings/trash")({ component: TrashSettingsRoute });
