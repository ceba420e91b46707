import { createFileRoute, useNavigate } from "@tanstack/react-router";
import { platform } from "@/api";
import { AuthLayout, DesktopSignIn, SignInFlow, safeRedirect } from "@/auth";

export interface LoginSearch {
  redirect?: string;
}

export const Route = createFileRoute("/login")({
  validateSearch: (search: Record<string, unknown>): LoginSearch => {
    const redirect = safeRedirect(search.redirect);
    return redirect === undefined ? {} : { redirect };
  },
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
