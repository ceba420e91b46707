import { createFileRoute } from "@tanstack/react-router";
import { ArbiscanInstructionsPage } from "@/legal-prompts";
import { SettingsPage } from "./-settings-page";

function LegalCheckSettingsRoute() {
  return <SettingsPage><ArbiscanInstructionsPage /></SettingsPage>;
}

export const Route = createFileRoute("/settings/legal-check")({ component: LegalCheckSettingsRoute });
