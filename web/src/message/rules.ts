// Small rules of the message view: image states, trusted senders, the file
// policy, displayed file names, the zoom to fit and the preview scales.

export interface ImagesInfo {
  shown_for?: "requested" | "trusted_sender" | "own" | null;
  blocked?: number;
  allowed?: boolean;
  sender?: string | null;
  sender_verified?: boolean;
}

export type ImageState = "requested" | "trusted" | "quiet" | "hidden" | "forbidden";

export function imageState(images: ImagesInfo | null | undefined): ImageState {
  const info = images ?? {};
  if (info.shown_for === "requested") return "requested";
  if (info.shown_for === "trusted_sender") return "trusted";
  if (info.shown_for === "own" || (info.blocked ?? 0) === 0) return "quiet";
  return info.allowed ? "hidden" : "forbidden";
}

export interface TrustedSender {
  id: string;
  kind: "address" | "domain";
  value: string;
}

/** The user's own entry that trusts this sender address, if any. */
export function ownTrustedEntry(senders: readonly TrustedSender[], address: string): TrustedSender | undefined {
  const lower = address.toLowerCase();
  return senders.find((s) =>
    s.kind === "domain" ? lower.endsWith(`@${s.value}`) || lower.endsWith(`.${s.value}`) : s.value === lower,
  );
}

/** The domain of an address (the part after the last "@"), or "" when there is none. */
export function domainOf(address: string): string {
  const at = address.lastIndexOf("@");
  return at === -1 ? "" : address.slice(at + 1);
}

/** Whether the profile's download list allows a file name: "*", or the name's last extension. */
export function downloadAllowed(name: string, extensions: readonly string[] | undefined): boolean {
  const list = extensions ?? ["*"];
  if (list.includes("*")) return true;
  const dot = name.lastIndexOf(".");
  if (dot === -1) return false;
  return list.includes(name.slice(dot + 1).toLowerCase());
}

// Embedding, override and isolate controls, and the marks that only steer direction.
const BIDI_CONTROLS = /[\u061c\u200e\u200f\u202a-\u202e\u2066-\u2069]/g;

/** A file name as shown and saved: without the controls that reorder text (a "gpj.exe" trick). */
export function displayFileName(name: string): string {
  return name.replace(BIDI_CONTROLS, "");
}

export const PREVIEW_TYPES = new Set(["application/pdf", "image/png", "image/jpeg", "image/gif", "image/webp"]);

/**
 * The zoom that fits a document of scroll width `width` into client width `client`, from the
 * current zoom `zoom`.
 */
export function fitZoom(width: number, client: number, zoom: number): number {
  if (width <= 0 || client <= 0) return zoom;
  const natural = width / zoom;
  if (natural <= client + 1) return 1;
  return Math.max(0.5, Math.floor((client / natural) * 1000) / 1000);
}

/** The frame height for a body: at least 48, the zoomed scroll height plus the body's block margins. */
export function frameHeight(scrollHeight: number, zoom: number, marginTop: number, marginBottom: number): number {
  return Math.max(48, Math.ceil(scrollHeight * zoom + marginTop + marginBottom));
}

/** Pictures larger than this many pixels are not previewed (nor are larger PDF images decoded). */
export const MAX_PREVIEW_PIXELS = 16_000_000;

/** The canvas size of an image preview: scaled by min(1, 1600 / width, 1200 / height). */
export function imagePreviewSize(width: number, height: number): { width: number; height: number } {
  const scale = Math.min(1, 1600 / width, 1200 / height);
  return { width: Math.max(1, Math.round(width * scale)), height: Math.max(1, Math.round(height * scale)) };
}

/** The scale of a PDF page: min(1.5, 1200 / width, 1600 / height) of its natural size. */
export function pdfPageScale(width: number, height: number): number {
  return Math.min(1.5, 1200 / width, 1600 / height);
}
