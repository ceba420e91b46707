// The request of the consent page, read from the address as the app sent it.

export interface ConsentRequest {
  client_id: string;
  redirect_uri: string;
  code_challenge: string;
  code_challenge_method: string;
  state: string;
  /** Only when the app named the device. */
  device_label?: string;
}

export type ClientKind = "desktop" | "mobile";

const FIELDS = ["client_id", "redirect_uri", "code_challenge", "code_challenge_method", "state"] as const;

/**
 * The consent request of a query string, every field as the raw text it was
 * sent as (never turned into a number or a flag); a missing field is "".
 */
export function consentRequestOf(search: string): ConsentRequest {
  const params = new URLSearchParams(search);
  const request = Object.fromEntries(FIELDS.map((name) => [name, params.get(name) ?? ""])) as Record<
    (typeof FIELDS)[number],
    string
  >;
  const label = params.get("device_label");
  return label ? { ...request, device_label: label } : request;
}

// "http://", the literal loopback host, a port of 1 to 5 digits, then
// optionally a path without query or fragment.
const LOOPBACK = /^http:\/\/(?:127\.0\.0\.1|\[::1\]):[0-9]{1,5}(?:\/[^?#]*)?$/;
// "https://", a host of letters, digits, ".", ":" or "-", then a non-empty
// path without query, fragment or white space.
const PHONE = /^https:\/\/[A-Za-z0-9.:-]+\/[^?#\s]+$/;

/** Which app asks, or null when the request did not come from one of ours. */
export function clientKindOf(request: Pick<ConsentRequest, "client_id" | "redirect_uri">): ClientKind | null {
  if (request.client_id === "corvane-desktop" && LOOPBACK.test(request.redirect_uri)) return "desktop";
  if (request.client_id === "corvane-mobile" && PHONE.test(request.redirect_uri)) return "mobile";
  return null;
}

/** The address that tells the app it was refused, with the state echoed. */
export function denyAddress(redirectUri: string, state: string): string {
  const joiner = redirectUri.includes("?") ? "&" : "?";
  return `${redirectUri}${joiner}error=access_denied&state=${encodeURIComponent(state)}`;
}

/** The body of the authorize request: every field as received, the device label only when present. */
export function authorizeBody(request: ConsentRequest): ConsentRequest {
  const { device_label, ...fields } = request;
  return device_label ? { ...fields, device_label } : fields;
}
