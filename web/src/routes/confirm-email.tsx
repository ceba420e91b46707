import { createFileRoute } from "@tanstack/react-router";
import { ConfirmEmailPage } from "@/auth-links";

export const Route = createFileRoute("/confirm-email")({ component: ConfirmEmailPage });
