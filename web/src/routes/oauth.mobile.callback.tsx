import { createFileRoute, useLocation, useNavigate, useRouter } from "@tanstack/react-router";
import { useEffect } from "react";
import { MobileCallbackPage } from "@/auth";

export const Route = createFileRoute("/oauth/mobile/callback")({ component: MobileCallbackRoute });

function MobileCallbackRoute() {
  const navigate = useNavigate();
  const router = useRouter();
  useLocation({ select: (location) => location.href });
  const search = router.history.location.search;
  useEffect(() => {
    // The code and state leave the address bar and the history at once.
    if (search !== "") void navigate({ href: "/oauth/mobile/callback", replace: true });
  }, [search, navigate]);
  return <MobileCallbackPage />;
}
