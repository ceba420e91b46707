import { createFileRoute } from "@tanstack/react-router";
import { PrivacyPage, validatePrivacySearch } from "@/privacy";
import { SettingsPage } from "./-settings-page";

function PrivacySettingsRoute() {
  const { subject } = Route.useSearch();
  return (
    <SettingsPage>
      <PrivacyPage subject={subject} />
    </SettingsPage>
  );
}

export const Route = createFileRoute("/settings/privacy")({ validateSearch: validatePrivacySearch, component: PrivacySettingsRoute });
