import { createFileRoute } from "@tanstack/react-router";
import { SettingsPlaceholder } from "./-placeholder";

function CompanySettingsRoute() {
  return <SettingsPlaceholder title="company.title" />;
}

export const Route = createFileRoute("/settings/company")({ component: CompanySettingsRoute });
