import { createFileRoute } from "@tanstack/react-router";
import { SignaturesPage } from "@/signatures";
import { SettingsPage } from "./-settings-page";

function SignaturesSettingsRoute() {
  return (
    <SettingsPage>
      <SignaturesPage />
    </SettingsPage>
  );
}

export const Route = createFileRoute("/settings/signatures")({ component: SignaturesSettingsRoute });
