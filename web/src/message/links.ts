// What a link in received mail may do: the schemes that leave the application,
// and the look-alike check between a link's visible text and its target.

const MAIL_LINK_PROTOCOLS = new Set(["http:", "https:", "mailto:", "tel:"]);

/** Whether a mail link may be followed: an absolute http, https, mailto or tel address. */
export function isSafeMailLink(href: string): boolean {
  try {
    return MAIL_LINK_PROTOCOLS.has(new URL(href).protocol);
  } catch {
    return false;
  }
}

// Optional scheme, then at least two dot-joined labels, then optionally a port, path, query or fragment.
const HOST_TEXT = /^(?:https?:\/\/)?((?:[\p{L}\p{N}-]+\.)+[\p{L}\p{N}-]+)(?:[:/?#].*)?$/isu;

/** The host a link's visible text shows, in the form URL parsing gives it (lower case, IDN as punycode). */
export function shownHost(text: string): string | null {
  const match = HOST_TEXT.exec(text.trim());
  if (!match) return null;
  try {
    return new URL(`http://${match[1]}`).hostname;
  } catch {
    return match[1]!.toLowerCase();
  }
}

function siteOf(host: string): string {
  const lower = host.toLowerCase();
  return lower.startsWith("www.") ? lower.slice(4) : lower;
}

/** Whether two hosts count as one site: equal without "www.", or one a sub-domain of the other. */
export function sameSite(a: string, b: string): boolean {
  const x = siteOf(a);
  const y = siteOf(b);
  return x === y || x.endsWith(`.${y}`) || y.endsWith(`.${x}`);
}

export interface LookAlike {
  /** The host the text shows. */
  shown: string;
  /** The host the link goes to. */
  real: string;
}

/**
 * The two hosts when a link's visible text looks like a host name that is not the site of its
 * http(s) target, else null (the link may open without a warning).
 */
export function lookAlike(text: string, href: string): LookAlike | null {
  const shown = shownHost(text);
  if (shown === null) return null;
  let target: URL;
  try {
    target = new URL(href);
  } catch {
    return null;
  }
  if (target.protocol !== "http:" && target.protocol !== "https:") return null;
  const real = target.hostname.toLowerCase();
  return sameSite(shown, real) ? null : { shown, real };
}
