import { createFileRoute } from "@tanstack/react-router";
import { SettingsPlaceholder } from "./-placeholder";

function AfterbuySettingsRoute() {
  return <SettingsPlaceholder title="afterbuy.title" />;
}

export const Route = createFileRoute("/settings/afterbuy")({ component: AfterbuySettingsRoute });
