import { createFileRoute } from "@tanstack/react-router";
import { SignedInPlaceholder } from "./-placeholder";

function WorkspaceRoute() {
  return <SignedInPlaceholder title="nav.workspace" />;
}

export const Route = createFileRoute("/workspace")({ component: WorkspaceRoute });
