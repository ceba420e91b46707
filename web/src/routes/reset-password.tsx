import { createFileRoute } from "@tanstack/react-router";
import { ResetPasswordPage } from "@/auth-links";

export const Route = createFileRoute("/reset-password")({ component: ResetPasswordPage });
