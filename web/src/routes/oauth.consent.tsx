import { createFileRoute, useLocation, useRouter } from "@tanstack/react-router";
import { ConsentPage } from "@/auth";

export const Route = createFileRoute("/oauth/consent")({ component: ConsentRoute });

function ConsentRoute() {
  const router = useRouter();
  // Re-rendered on every address change, but read from the history itself: the
  // router's own search text is rebuilt from parsed values ("1e3" comes back as
  // "1000"), and the request's fields are opaque texts that must stay as sent.
  useLocation({ select: (location) => location.href });
  return <ConsentPage search={router.history.location.search} />;
}
