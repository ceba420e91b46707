import { useEffect, useRef } from "react";

/**
 * Calls `action` once after the first display of the component, also under
 * strict mode, whose second run of the effect finds the mark already set.
 * The action is not undone when the effect is cleaned up.
 */
export function useOnce(action: () => void): void {
  const done = useRef(false);
  const latest = useRef(action);
  useEffect(() => {
    latest.current = action;
  });
  useEffect(() => {
    if (done.current) return;
    done.current = true;
    latest.current();
  }, []);
}
