import { createFileRoute } from "@tanstack/react-router";
import { MailboxesPage } from "@/mailboxes";
import { SettingsPage } from "./-settings-page";

function MailboxesSettingsRoute() {
  return (
    <SettingsPage>
      <MailboxesPage />
    </SettingsPage>
  );
}

export const Route = createFileRoute("/settings/mailboxes")({ component: MailboxesSettingsRoute });
