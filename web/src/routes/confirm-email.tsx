import { createFileRoute } from "@tanstack/react-router";
import { PublicPlaceholder } from "./-placeholder";

function ConfirmEmailRoute() {
  return <PublicPlaceholder />;
}

export const Route = createFileRoute("/confirm-email")({ component: ConfirmEmailRoute });
