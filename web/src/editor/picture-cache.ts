// The picture addresses of linked images in the editors of a page: each web
// source is looked up once at the server, which hands out an address of its
// image service (or none); the answer is kept for an hour and shared by every
// editor. The page then shows that address through the platform's picture
// operation, which on the desktop turns it into an object address, since the
// desktop page may show only its own files and blob addresses.

const WEB_ADDRESS = /^https?:\/\//i;
/** How long a looked-up address stays valid. */
export const PICTURE_VALIDITY_MS = 3_600_000;
/** At most this many sources go into one lookup. */
export const PICTURE_BATCH = 100;

interface Entry {
  /** The server's address, or null while pending or when the server has none. */
  address: string | null;
  at: number;
}

/** Asks the server for the addresses of the sources: source → address. */
export type PictureLookup = (urls: string[]) => Promise<Record<string, string>>;
/** Turns a server address into one the page may show, or null. */
export type PictureDisplay = (address: string) => Promise<string | null>;

export interface PictureCacheOptions {
  lookup: PictureLookup;
  display: PictureDisplay;
  now?: () => number;
}

export class PictureAddressCache {
  private readonly entries = new Map<string, Entry>();
  /** Server address → the address shown (undefined while it resolves). */
  private readonly shown = new Map<string, string | null | undefined>();
  private readonly listeners = new Set<() => void>();
  private options: PictureCacheOptions;

  constructor(options: PictureCacheOptions) {
    this.options = options;
  }

  /** Replaces the lookup, display or clock (tests); forgets every entry. */
  configure(options: Partial<PictureCacheOptions>): void {
    this.options = { ...this.options, ...options };
    this.entries.clear();
    this.shown.clear();
  }

  private now(): number {
    return (this.options.now ?? Date.now)();
  }

  private valid(entry: Entry | undefined): entry is Entry {
    return entry !== undefined && this.now() - entry.at < PICTURE_VALIDITY_MS;
  }

  /** The server's address of a source while its entry is valid, else null. */
  serverAddress(source: string): string | null {
    const entry = this.entries.get(source);
    return this.valid(entry) ? entry.address : null;
  }

  /** The address to show for a source, or null (placeholder). Starts resolving a new server address. */
  displayAddress(source: string): string | null {
    const address = this.serverAddress(source);
    if (address === null) return null;
    if (!this.shown.has(address)) {
      this.shown.set(address, undefined);
      void this.options.display(address).then(
        (shown) => {
          this.shown.set(address, shown);
          this.notify();
        },
        () => {
          this.shown.set(address, null);
          this.notify();
        },
      );
    }
    return this.shown.get(address) ?? null;
  }

  /** The sources a lookup would ask for now: distinct web addresses without a valid entry, at most a batch. */
  wanted(sources: Iterable<string>): string[] {
    const out: string[] = [];
    for (const source of new Set(sources)) {
      if (out.length >= PICTURE_BATCH) break;
      if (!WEB_ADDRESS.test(source) || this.valid(this.entries.get(source))) continue;
      out.push(source);
    }
    return out;
  }

  /**
   * Looks up the sources that need it. They are entered as pending first, so a
   * second call meanwhile does not ask again; a failed lookup removes them, so
   * the next change tries again. Listeners hear of every successful lookup.
   */
  async request(sources: Iterable<string>): Promise<void> {
    const urls = this.wanted(sources);
    if (urls.length === 0) return;
    const at = this.now();
    for (const url of urls) this.entries.set(url, { address: null, at });
    let answer: Record<string, string>;
    try {
      answer = await this.options.lookup(urls);
    } catch {
      for (const url of urls) if (this.entries.get(url)?.at === at) this.entries.delete(url);
      return;
    }
    for (const url of urls) {
      const address = Object.prototype.hasOwnProperty.call(answer, url) ? answer[url] : undefined;
      this.entries.set(url, { address: typeof address === "string" && address !== "" ? address : null, at });
    }
    this.notify();
  }

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  }

  private notify(): void {
    for (const listener of [...this.listeners]) listener();
  }
}
