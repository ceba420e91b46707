import { createFileRoute } from "@tanstack/react-router";
import { PublicPlaceholder } from "./-placeholder";

function ConfirmRegistrationRoute() {
  return <PublicPlaceholder />;
}

export const Route = createFileRoute("/confirm-registration")({ component: ConfirmRegistrationRoute });
