// The actions bar above the list: the page hands its element down, and the
// reader puts its ticket toolbar into it.

import { createContext, useContext, type ReactNode } from "react";
import { createPortal } from "react-dom";

/** The actions bar element, or nothing outside the inbox page. */
export const ActionsBarSlot = createContext<HTMLElement | null>(null);

/** Renders its children into the actions bar when there is one, else where it stands. */
export function InActionsBar({ children }: { children: ReactNode }) {
  const bar = useContext(ActionsBarSlot);
  return bar ? createPortal(children, bar) : <>{children}</>;
}
