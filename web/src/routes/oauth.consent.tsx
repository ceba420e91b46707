import { createFileRoute, useLocation } from "@tanstack/react-router";
import { ConsentPage } from "@/auth";

export const Route = createFileRoute("/oauth/consent")({ component: ConsentRoute });

function ConsentRoute() {
  // The query as it arrived: the request's fields are opaque texts, never parsed values.
  const search = useLocation({ select: (location) => location.searchStr });
  return <ConsentPage search={search} />;
}
