import { createRootRoute } from "@tanstack/react-router";
import { NotFoundPage, RootLayout } from "@/start/root";

export const Route = createRootRoute({ component: RootLayout, notFoundComponent: NotFoundPage });
