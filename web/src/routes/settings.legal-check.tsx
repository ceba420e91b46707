import { createFileRoute } from "@tanstack/react-router";
import { SettingsPlaceholder } from "./-placeholder";

function LegalCheckSettingsRoute() {
  return <SettingsPlaceholder title="legalCheck.prompts.title" />;
}

export const Route = createFileRoute("/settings/legal-check")({ component: LegalCheckSettingsRoute });
