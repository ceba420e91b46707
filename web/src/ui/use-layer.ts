import { useCallback, useState } from "react";

/**
 * Where the pop-ups of an element belong: inside the nearest dialog around it, so that a list
 * opened in a modal dialog lies in the dialog's top layer and stays usable. Outside dialogs the
 * container is null and pop-ups go to the document body.
 */
export function useLayer(): [ref: (node: Element | null) => void, container: HTMLElement | null] {
  const [container, setContainer] = useState<HTMLElement | null>(null);
  const ref = useCallback((node: Element | null) => {
    if (node) setContainer(node.closest("dialog"));
  }, []);
  return [ref, container];
}
