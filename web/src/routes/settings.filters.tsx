import { createFileRoute } from "@tanstack/react-router";
import { FiltersPage } from "@/filters";
import { SettingsPage } from "./-settings-page";

function FiltersSettingsRoute() {
  return <SettingsPage><FiltersPage /></SettingsPage>;
}

export const Route = createFileRoute("/settings/filters")({ component: FiltersSettingsRoute });
