import { useNavigate } from "@tanstack/react-router";
import { useCallback } from "react";

/** After a sign-out: the sign-in page, in place of the screen that was open. */
export function useGoToSignIn(): () => Promise<void> {
  const navigate = useNavigate();
  return useCallback(() => navigate({ to: "/login", replace: true }), [navigate]);
}
