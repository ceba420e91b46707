// The one picture-address cache of the page, asking the server's image
// service and showing its addresses through the platform.

import { platform } from "@/api";
import { postMailImagesAddresses } from "@/public";
import { PictureAddressCache } from "./picture-cache";

async function lookup(urls: string[]): Promise<Record<string, string>> {
  const answer = await postMailImagesAddresses.fetch<{ addresses?: unknown }>({ urls });
  const out: Record<string, string> = {};
  const addresses = answer?.addresses;
  if (addresses && typeof addresses === "object") {
    for (const [source, address] of Object.entries(addresses as Record<string, unknown>)) {
      if (typeof address === "string") out[source] = address;
    }
  }
  return out;
}

/** An address of the page's own server made absolute against the page in the browser. */
function absolute(address: string): string {
  if (!address.startsWith("/") || address.startsWith("//") || platform.kind === "desktop") return address;
  return new URL(address, window.location.origin).href;
}

export const pictureCache = new PictureAddressCache({
  lookup,
  display: (address) => platform.picture(absolute(address)),
});
