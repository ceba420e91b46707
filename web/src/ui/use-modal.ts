import { useEffect, useRef, type RefObject } from "react";

/**
 * The reference for a native dialog shown as modal while the component is mounted. On mount it
 * remembers the focused element, opens the dialog unless it is open and focuses the given element;
 * on unmount focus goes back to the remembered element while that is still in the document.
 * Escape and closing are each dialog's own business.
 */
export function useModal(focus?: RefObject<HTMLElement | null>): RefObject<HTMLDialogElement | null> {
  const ref = useRef<HTMLDialogElement | null>(null);
  useEffect(() => {
    const dialog = ref.current;
    const previous = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    if (dialog && !dialog.open) {
      if (typeof dialog.showModal === "function" && dialog.isConnected) dialog.showModal();
      else dialog.setAttribute("open", "");
    }
    focus?.current?.focus();
    return () => {
      if (previous?.isConnected) previous.focus();
    };
  }, [focus]);
  return ref;
}
