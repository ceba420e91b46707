import { createFileRoute } from "@tanstack/react-router";
import { NewslettersPage } from "@/newsletters";
import { SettingsPage } from "./-settings-page";

function NewslettersSettingsRoute() {
  return (
    <SettingsPage>
      <NewslettersPage />
    </SettingsPage>
  );
}

export const Route = createFileRoute("/settings/newsletters")({ component: NewslettersSettingsRoute });
