import { createFileRoute } from "@tanstack/react-router";
import { PublicPlaceholder } from "./-placeholder";

function SignupRoute() {
  return <PublicPlaceholder />;
}

export const Route = createFileRoute("/signup")({ component: SignupRoute });
