import { createFileRoute, useNavigate } from "@tanstack/react-router";
import { platform } from "@/api";
import { AuthLayout, DesktopSignIn, SignInFlow, safeRedirect } from "@/auth";

export interface LoginSearch {
  redirect?: string;
}

export const Route = createFileRoute("/login")({
  // The key is always returned: a route's search is laid over the raw search
  // its parents pass on, so a left-out key would keep the unchecked value.
  validateSearch: (search: Record<string, unknown>): LoginSearch => ({ redirect: safeRedirect(search.redirect) }),
  component: LoginPage,
});

function LoginPage() {
  const { redirect } = Route.useSearch();
  const navigate = useNavigate();
  // Only a checked path inside the application, and only through the router.
  const onSignedIn = () => void navigate({ href: redirect ?? "/" });
  const bridge = platform.browserSignIn;
  if (bridge) return <DesktopSignIn bridge={bridge} onSignedIn={onSignedIn} />;
  return (
    <AuthLayout>
      <SignInFlow onSignedIn={onSignedIn} />
    </AuthLayout>
  );
}
