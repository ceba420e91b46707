import { createFileRoute } from "@tanstack/react-router";
import { SettingsPlaceholder } from "./-placeholder";

function NewslettersSettingsRoute() {
  return <SettingsPlaceholder title="newsletter.settingsTitle" />;
}

export const Route = createFileRoute("/settings/newsletters")({ component: NewslettersSettingsRoute });
