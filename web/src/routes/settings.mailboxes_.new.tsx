import { createFileRoute } from "@tanstack/react-router";
import { NewMailboxPage } from "@/mailboxes";
import { SettingsPage } from "./-settings-page";

function NewMailboxRoute() {
  return (
    <SettingsPage>
      <NewMailboxPage />
    </SettingsPage>
  );
}

export const Route = createFileRoute("/settings/mailboxes_/new")({ component: NewMailboxRoute });
