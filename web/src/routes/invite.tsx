import { createFileRoute } from "@tanstack/react-router";
import { PublicPlaceholder } from "./-placeholder";

function InviteRoute() {
  return <PublicPlaceholder />;
}

export const Route = createFileRoute("/invite")({ component: InviteRoute });
