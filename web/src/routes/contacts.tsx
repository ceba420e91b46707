import { createFileRoute } from "@tanstack/react-router";
import { SignedInPlaceholder } from "./-placeholder";

function ContactsRoute() {
  return <SignedInPlaceholder title="nav.contacts" />;
}

export const Route = createFileRoute("/contacts")({ component: ContactsRoute });
