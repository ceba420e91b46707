import { createFileRoute } from "@tanstack/react-router";
import { UpdaterPage } from "@/updater";

// The page of the update window; the window's "mode" query is not read: the
// page shows what update_details answers.
export const Route = createFileRoute("/updater")({ component: UpdaterPage });
