import type { ReactNode } from "react";
import { useChangeFeed } from "@/inbox/feed/use-change-feed";
import type { SessionUser } from "@/start/session";
import { AppNavigation } from "./navigation";

export interface AppShellProps {
  user: SessionUser;
  /** Called once a sign-out has finished. */
  onSignedOut: () => Promise<void> | void;
  children: ReactNode;
}

/** The frame of every signed-in screen: navigation (top bar, or a rail on wide screens) and content. The toasts live at the root. */
export function AppShell({ user, onSignedOut, children }: AppShellProps) {
  useChangeFeed(user.id);
  return (
    // A screen that scrolls its own panes (the narrow inbox) gets a frame exactly as high as the window.
    <div className="flex min-h-screen flex-col has-data-own-scroll:h-dvh lg:flex-row">
      <AppNavigation user={user} onSignedOut={onSignedOut} />
      <div className="flex min-h-0 min-w-0 flex-1 flex-col">{children}</div>
    </div>
  );
}
