import { createFileRoute } from "@tanstack/react-router";
import { CompanyPage } from "@/company";
import { SettingsRoutePage } from "./-settings-page";

function CompanySettingsRoute() {
  return <SettingsRoutePage page={(user) => <CompanyPage user={user} />} />;
}

export const Route = createFileRoute("/settings/company")({ component: CompanySettingsRoute });
