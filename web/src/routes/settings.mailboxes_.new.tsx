import { createFileRoute } from "@tanstack/react-router";
import { SettingsPlaceholder } from "./-placeholder";

function NewMailboxRoute() {
  return <SettingsPlaceholder title="mailboxes.title" />;
}

export const Route = createFileRoute("/settings/mailboxes_/new")({ component: NewMailboxRoute });
