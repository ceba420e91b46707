// The draft save chain: the newest payload waits for a pause, then saves run
// strictly one after another, each with the version the one before it left.
// No React here; the clock and the server are handed in.

import type { DraftPayload, ServerDraft } from "./types";

/** The pause after the last change before a draft is saved. */
export const SAVE_PAUSE_MS = 3_000;

export interface SaveClient {
  /** PUT the draft: If-Match with the version, or If-None-Match * without one. Answers the new version. */
  put(payload: DraftPayload, version: string | null): Promise<{ version: string }>;
  /** DELETE the draft with If-Match. */
  remove(version: string): Promise<void>;
  /** Fetches the drafts again (storing them for the screen); the user's own draft, if any. */
  refetchMine(): Promise<ServerDraft | undefined>;
}

export interface SaveClock {
  set(run: () => void, ms: number): unknown;
  clear(handle: unknown): void;
}

export interface SaveChainState {
  /** The last save failed for a reason other than a version conflict. */
  failed: boolean;
  /** The user's draft saved elsewhere, while the conflict is shown. */
  conflict: ServerDraft | null;
  /** Saves started and not finished. */
  running: number;
  /** A payload is waiting for its pause. */
  waiting: boolean;
}

function statusOf(failure: unknown): number | undefined {
  if (failure && typeof failure === "object" && "status" in failure) {
    const status = (failure as { status: unknown }).status;
    return typeof status === "number" ? status : undefined;
  }
  return undefined;
}

/** A payload that leaves nothing to keep: blank text and no files. */
export function deletesDraft(payload: DraftPayload): boolean {
  return payload.body_text.trim() === "" && payload.attachments.length === 0;
}

export class SaveChain {
  /** The version of the user's server draft as last known. */
  version: string | null;
  private pending: DraftPayload | null = null;
  private timer: unknown = null;
  private tail: Promise<void> = Promise.resolve();
  private current: SaveChainState = { failed: false, conflict: null, running: 0, waiting: false };
  private readonly client: SaveClient;
  private readonly clock: SaveClock;
  private readonly listener: (state: SaveChainState) => void;

  constructor(client: SaveClient, clock: SaveClock, listener: (state: SaveChainState) => void = () => {}, version: string | null = null) {
    this.client = client;
    this.clock = clock;
    this.listener = listener;
    this.version = version;
  }

  get state(): SaveChainState {
    return this.current;
  }

  private update(change: Partial<SaveChainState>): void {
    this.current = { ...this.current, ...change };
    this.listener(this.current);
  }

  /** Keeps only this payload and restarts the pause; nothing is scheduled while a conflict is shown. */
  schedule(payload: DraftPayload): void {
    if (this.current.conflict) return;
    this.pending = payload;
    if (this.timer !== null) this.clock.clear(this.timer);
    this.timer = this.clock.set(() => this.fire(), SAVE_PAUSE_MS);
    if (!this.current.waiting) this.update({ waiting: true });
  }

  private fire(): void {
    this.timer = null;
    const payload = this.pending;
    this.pending = null;
    this.update({ waiting: false });
    if (payload) this.start(payload);
  }

  /** Saves the waiting payload at once (leaving the page). */
  flush(): void {
    if (this.timer !== null) this.clock.clear(this.timer);
    if (this.pending) this.fire();
  }

  /** Forgets the payload waiting for its pause. */
  dropPending(): void {
    if (this.timer !== null) this.clock.clear(this.timer);
    this.timer = null;
    this.pending = null;
    if (this.current.waiting) this.update({ waiting: false });
  }

  /** Drops what waits and saves this payload at once, after the saves already started. */
  saveNow(payload: DraftPayload): void {
    this.dropPending();
    this.start(payload);
  }

  /** Resolves when every save started so far has finished. */
  settled(): Promise<void> {
    return this.tail;
  }

  forgetVersion(): void {
    this.version = null;
  }

  /** "Open the saved one": its version becomes known, the waiting payload goes; answers the draft to load. */
  takeTheirs(): ServerDraft | null {
    const theirs = this.current.conflict;
    if (!theirs) return null;
    this.version = theirs.version;
    this.dropPending();
    this.update({ conflict: null });
    return theirs;
  }

  /** "Keep this one": takes the saved draft's version and overwrites it with this payload at once. */
  keepMine(payload: DraftPayload): void {
    const theirs = this.current.conflict;
    if (!theirs) return;
    this.version = theirs.version;
    this.update({ conflict: null });
    this.saveNow(payload);
  }

  private start(payload: DraftPayload): void {
    this.update({ running: this.current.running + 1 });
    this.tail = this.tail
      .then(() => this.run(payload))
      .finally(() => this.update({ running: this.current.running - 1 }));
  }

  private async run(payload: DraftPayload): Promise<void> {
    try {
      if (deletesDraft(payload)) {
        if (this.version !== null) await this.client.remove(this.version);
        this.version = null;
      } else {
        const answer = await this.client.put(payload, this.version);
        this.version = answer.version;
      }
      if (this.current.failed) this.update({ failed: false });
    } catch (failure) {
      if (statusOf(failure) !== 412) {
        this.update({ failed: true });
        return;
      }
      let mine: ServerDraft | undefined;
      try {
        mine = await this.client.refetchMine();
      } catch {
        mine = undefined;
      }
      if (mine) {
        this.dropPending();
        this.update({ conflict: mine });
      } else this.version = null;
    }
  }
}
