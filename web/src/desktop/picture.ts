// Pictures of received mail. The desktop page may show only its own assets
// and blob addresses, so inline pictures and the server's mail pictures are
// turned into object addresses here.

import { base64ToBytes } from "./base64";
import { shellFetch } from "./shell-fetch";

const IMAGE_DATA = /^data:image\/(?:png|jpeg|gif|webp)[;,]/i;
const MAIL_PICTURES = "/api/v1/mail-images/";

/** Whether the address is a data address of a PNG, JPEG, GIF or WebP picture. */
export function isImageDataAddress(address: string): boolean {
  return IMAGE_DATA.test(address);
}

/** The parsed address when it is an absolute http(s) address of a mail picture, else null. */
export function mailPictureUrl(address: string): URL | null {
  let url: URL;
  try {
    url = new URL(address);
  } catch {
    return null;
  }
  if (url.protocol !== "http:" && url.protocol !== "https:") return null;
  return url.pathname.startsWith(MAIL_PICTURES) ? url : null;
}

function dataPicture(address: string): string | null {
  const comma = address.indexOf(",");
  const head = address.slice(0, comma);
  const rest = address.slice(comma + 1);
  const second = rest.indexOf(",");
  const data = second === -1 ? rest : rest.slice(0, second);
  if (!head.toLowerCase().endsWith(";base64")) return null;
  const afterScheme = head.slice(5);
  const type = afterScheme.slice(0, afterScheme.indexOf(";"));
  const bytes = base64ToBytes(data);
  if (!bytes) return null;
  return URL.createObjectURL(new Blob([bytes], { type }));
}

/**
 * A displayable address for a mail picture, or null: an object address of the
 * decoded bytes of an inline picture, or of a mail picture fetched from the
 * signed-in server by its bare path. The caller revokes what it received.
 */
export async function resolvePicture(address: string): Promise<string | null> {
  if (isImageDataAddress(address)) return dataPicture(address);
  const url = mailPictureUrl(address);
  if (!url) return null;
  try {
    const response = await shellFetch(url.pathname, { method: "GET" });
    if (response.status < 200 || response.status > 299) return null;
    return URL.createObjectURL(await response.blob());
  } catch {
    return null;
  }
}
