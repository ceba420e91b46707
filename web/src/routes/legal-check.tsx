import { createFileRoute } from "@tanstack/react-router";
import { SignedInPlaceholder } from "./-placeholder";

function LegalCheckRoute() {
  return <SignedInPlaceholder title="Arbiscan" fixed />;
}

export const Route = createFileRoute("/legal-check")({ component: LegalCheckRoute });
