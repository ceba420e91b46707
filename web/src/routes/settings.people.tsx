import { createFileRoute } from "@tanstack/react-router";
import { SettingsPlaceholder } from "./-placeholder";

function PeopleSettingsRoute() {
  return <SettingsPlaceholder title="people.title" />;
}

export const Route = createFileRoute("/settings/people")({ component: PeopleSettingsRoute });
