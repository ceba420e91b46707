import { createFileRoute } from "@tanstack/react-router";
import { SettingsPlaceholder } from "./-placeholder";

function WebhooksSettingsRoute() {
  return <SettingsPlaceholder title="webhooks.title" />;
}

export const Route = createFileRoute("/settings/webhooks")({ component: WebhooksSettingsRoute });
