import { createFileRoute } from "@tanstack/react-router";
import { AfterbuyPage } from "@/afterbuy";
import { SettingsPage } from "./-settings-page";

function AfterbuySettingsRoute() {
  return (
    <SettingsPage>
      <AfterbuyPage />
    </SettingsPage>
  );
}

export const Route = createFileRoute("/settings/afterbuy")({ component: AfterbuySettingsRoute });
