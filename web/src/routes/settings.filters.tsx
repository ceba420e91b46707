import { createFileRoute } from "@tanstack/react-router";
import { SettingsPlaceholder } from "./-placeholder";

function FiltersSettingsRoute() {
  return <SettingsPlaceholder title="filters.title" />;
}

export const Route = createFileRoute("/settings/filters")({ component: FiltersSettingsRoute });
