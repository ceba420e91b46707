import { createFileRoute } from "@tanstack/react-router";
import { PublicPlaceholder } from "./-placeholder";

function ResetPasswordRoute() {
  return <PublicPlaceholder />;
}

export const Route = createFileRoute("/reset-password")({ component: ResetPasswordRoute });
