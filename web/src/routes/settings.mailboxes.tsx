import { createFileRoute } from "@tanstack/react-router";
import { SettingsPlaceholder } from "./-placeholder";

function MailboxesSettingsRoute() {
  return <SettingsPlaceholder title="mailboxes.title" />;
}

export const Route = createFileRoute("/settings/mailboxes")({ component: MailboxesSettingsRoute });
