import { Navigate, useLocation } from "@tanstack/react-router";
import type { ReactNode } from "react";
import { useSession, type SessionUser } from "@/start/session";
import { Spinner } from "@/ui";

function FullSpinner() {
  return (
    <div className="flex min-h-screen items-center justify-center">
      <Spinner className="size-6 text-muted-foreground" />
    </div>
  );
}

/** Shows its children only to a signed-in person; sends everyone else to the sign-in page and back afterwards. */
export function SessionGate({ children }: { children: (user: SessionUser) => ReactNode }) {
  const session = useSession();
  const location = useLocation();
  if (session.isPending || (session.isFetching && !session.active)) return <FullSpinner />;
  if (!session.active || !session.data) {
    if (location.pathname === "/login") return <FullSpinner />;
    const redirect = location.pathname + location.searchStr;
    return <Navigate to="/login" search={{ redirect }} replace />;
  }
  return <>{children(session.data.user)}</>;
}
