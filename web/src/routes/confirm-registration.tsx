import { createFileRoute } from "@tanstack/react-router";
import { ConfirmRegistrationPage } from "@/signup";

export const Route = createFileRoute("/confirm-registration")({ component: ConfirmRegistrationPage });
