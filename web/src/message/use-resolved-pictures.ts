// The pictures of a message's HTML, each turned by the platform into an
// address the page may show (or left out).

import { useEffect, useState } from "react";
import { platform } from "@/api";
import type { ImageMap } from "./mail-document";

/** The distinct img src values of the HTML, read in an inert document. */
export function pictureSources(html: string): string[] {
  const doc = new DOMParser().parseFromString(html, "text/html");
  const sources = new Set<string>();
  for (const img of Array.from(doc.querySelectorAll("img[src]"))) sources.add(img.getAttribute("src") ?? "");
  sources.delete("");
  return [...sources];
}

export interface ResolvedPictures {
  /** Each source the platform resolved, mapped to the address to use. */
  map: ImageMap;
  /** False until every source has an answer. */
  ready: boolean;
}

const EMPTY: ImageMap = new Map();

/**
 * Resolves every distinct picture of the HTML through the platform's picture operation; a failure
 * leaves that picture out. Object addresses it made are revoked when the HTML changes or the view
 * closes.
 */
export function useResolvedPictures(html: string | null): ResolvedPictures {
  const [state, setState] = useState<{ html: string | null; map: ImageMap }>({ html: null, map: EMPTY });
  useEffect(() => {
    if (html === null) return;
    let live = true;
    const made: string[] = [];
    const sources = pictureSources(html);
    void Promise.all(
      sources.map(async (source) => {
        try {
          const address = await platform.picture(source);
          if (address !== null && address !== source && address.startsWith("blob:")) made.push(address);
          return [source, address] as const;
        } catch {
          return [source, null] as const;
        }
      }),
    ).then((answers) => {
      if (!live) {
        for (const address of made) URL.revokeObjectURL(address);
        return;
      }
      const map = new Map<string, string>();
      for (const [source, address] of answers) if (address !== null) map.set(source, address);
      setState({ html, map });
    });
    return () => {
      live = false;
      for (const address of made) URL.revokeObjectURL(address);
    };
  }, [html]);
  const ready = html !== null && state.html === html;
  return { map: ready ? state.map : EMPTY, ready };
}
