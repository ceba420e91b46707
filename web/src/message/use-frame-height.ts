// The height of the mail frame: its body zoomed to fit the frame's width, and
// the frame as tall as the zoomed body.

import { useEffect, useRef, useState, type RefObject } from "react";
import { fitZoom, frameHeight } from "./rules";

export const INITIAL_FRAME_HEIGHT = 192;

function currentZoom(body: HTMLElement): number {
  const value = Number.parseFloat(body.style.zoom);
  return Number.isFinite(value) && value > 0 ? value : 1;
}

/** Zooms the frame document's body to fit and answers the frame height it then needs. */
export function fitFrame(doc: Document): number {
  const body = doc.body;
  const root = doc.documentElement;
  const zoom = currentZoom(body);
  const next = fitZoom(root.scrollWidth, root.clientWidth, zoom);
  if (Math.abs(next - zoom) >= 0.001) body.style.zoom = next === 1 ? "" : String(next);
  const applied = currentZoom(body);
  const style = doc.defaultView?.getComputedStyle(body);
  const top = Number.parseFloat(style?.marginTop ?? "0") || 0;
  const bottom = Number.parseFloat(style?.marginBottom ?? "0") || 0;
  return frameHeight(body.scrollHeight, applied, top, bottom);
}

/**
 * The frame's reference and height (192 until the document has loaded). On every load of the frame,
 * and whenever its body changes size, the body is zoomed to fit and the height follows.
 */
export function useFrameHeight(document: string): { ref: RefObject<HTMLIFrameElement | null>; height: number } {
  const ref = useRef<HTMLIFrameElement | null>(null);
  const [height, setHeight] = useState(INITIAL_FRAME_HEIGHT);
  useEffect(() => {
    const frame = ref.current;
    if (!frame) return;
    let observer: ResizeObserver | null = null;
    const measure = () => {
      const doc = frame.contentDocument;
      if (doc?.body) setHeight(fitFrame(doc));
    };
    const onLoad = () => {
      observer?.disconnect();
      const body = frame.contentDocument?.body;
      if (!body) return;
      measure();
      observer = new ResizeObserver(measure);
      observer.observe(body);
    };
    frame.addEventListener("load", onLoad);
    if (frame.contentDocument?.readyState === "complete" && frame.contentDocument.body?.childNodes.length) onLoad();
    return () => {
      frame.removeEventListener("load", onLoad);
      observer?.disconnect();
    };
  }, [document]);
  return { ref, height };
}
