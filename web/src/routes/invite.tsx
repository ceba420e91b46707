import { createFileRoute } from "@tanstack/react-router";
import { InvitePage } from "@/auth-links";

export const Route = createFileRoute("/invite")({ component: InvitePage });
