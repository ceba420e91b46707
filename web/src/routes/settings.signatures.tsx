import { createFileRoute } from "@tanstack/react-router";
import { SettingsPlaceholder } from "./-placeholder";

function SignaturesSettingsRoute() {
  return <SettingsPlaceholder title="signatures.title" />;
}

export const Route = createFileRoute("/settings/signatures")({ component: SignaturesSettingsRoute });
