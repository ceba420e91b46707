import { createFileRoute } from "@tanstack/react-router";
import { SignedInPlaceholder } from "./-placeholder";

function AccountRoute() {
  return <SignedInPlaceholder title="nav.account" />;
}

export const Route = createFileRoute("/account")({ component: AccountRoute });
