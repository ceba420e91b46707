import { createFileRoute } from "@tanstack/react-router";
import { PeoplePage } from "@/people";
import { SettingsRoutePage } from "./-settings-page";

function PeopleSettingsRoute() {
  return <SettingsRoutePage page={(user) => <PeoplePage user={user} />} />;
}

export const Route = createFileRoute("/settings/people")({ component: PeopleSettingsRoute });
