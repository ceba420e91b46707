import { createFileRoute } from "@tanstack/react-router";
import { SettingsPlaceholder } from "./-placeholder";

function PrivacySettingsRoute() {
  return <SettingsPlaceholder title="privacy.title" />;
}

export const Route = createFileRoute("/settings/privacy")({ component: PrivacySettingsRoute });
