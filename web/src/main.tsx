// The entry module: checks the storage layout, takes back an update hand-off
// in the desktop main window, creates the router and starts the application.

import { createRouter } from "@tanstack/react-router";
import { routeTree } from "./routeTree.gen";
import { checkLocalSchema } from "./start/local-schema";
import { installBeforeUpdateHook, restoreUpdateHandoff } from "./start/handoff";
import { clearRecentSearches } from "./start/recent-searches";
import { loadInterfaceFonts } from "./start/fonts";
import { startApplication } from "./start/start";
import { isDesktopMainWindow, settleStartAddress } from "./start/window";
import "./styles.css";

loadInterfaceFonts();
checkLocalSchema(clearRecentSearches);
settleStartAddress();

// Before the router exists, so that a restored address is the one it starts from.
if (isDesktopMainWindow) {
  restoreUpdateHandoff();
  installBeforeUpdateHook();
}

const router = createRouter({ routeTree });

declare module "@tanstack/react-router" {
  interface Register {
    router: typeof router;
  }
}

void startApplication(router);
