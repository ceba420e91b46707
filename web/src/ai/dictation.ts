// Dictation as a small state machine over a microphone, a recorder and a transcription call. Every
// outside piece is handed in, so the machine runs the same with the browser's recorder and with a
// fake one in tests. The microphone's tracks are stopped on every way out of a recording: done,
// cancel, the time limit, a recorder failure and disposal.

import { dictationErrorKey, microphoneErrorKey, recordingType } from "./rules";

export const DICTATION_LIMIT_MS = 180_000;
export const DICTATION_TICK_MS = 250;

export type DictationPhase = "idle" | "recording" | "sending";

export interface DictationState {
  phase: DictationPhase;
  /** Milliseconds recorded so far. */
  elapsed: number;
  /** The text key of the last failure, or null. */
  failure: string | null;
  /** What the service heard, after a successful transcription. */
  transcript: string | null;
}

export interface TrackLike {
  stop(): void;
}

export interface StreamLike {
  getTracks(): TrackLike[];
}

export interface RecorderLike {
  readonly mimeType: string;
  start(timeslice?: number): void;
  stop(): void;
  readonly state?: string;
  ondataavailable: ((event: { data: Blob }) => void) | null;
  onstop: (() => void) | null;
  onerror: ((event: unknown) => void) | null;
}

export interface TranscriptionAnswer {
  transcript: string;
  text: string;
  customer_language?: string | null;
}

export interface DictationTimers {
  now(): number;
  setInterval(run: () => void, ms: number): unknown;
  clearInterval(handle: unknown): void;
  setTimeout(run: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

export interface DictationDeps {
  microphone(): Promise<StreamLike>;
  /** Whether the recorder can record a type. */
  supports(type: string): boolean;
  recorder(stream: StreamLike, mimeType: string | undefined): RecorderLike;
  transcribe(recording: Blob, signal: AbortSignal): Promise<TranscriptionAnswer>;
  /** A successful transcription. */
  onResult(answer: TranscriptionAnswer): void;
  /** The shell's platform: the refusal text differs on the desktop. */
  desktop: boolean;
  timers: DictationTimers;
  warn(message: string, name: string): void;
}

export const idleDictation: DictationState = { phase: "idle", elapsed: 0, failure: null, transcript: null };

function errorName(error: unknown): string {
  if (error && typeof error === "object" && "name" in error && typeof error.name === "string") return error.name;
  return "Error";
}

/** The timers of the page. */
export const pageTimers: DictationTimers = {
  now: () => performance.now(),
  setInterval: (run, ms) => globalThis.setInterval(run, ms),
  clearInterval: (handle) => globalThis.clearInterval(handle as ReturnType<typeof setInterval>),
  setTimeout: (run, ms) => globalThis.setTimeout(run, ms),
  clearTimeout: (handle) => globalThis.clearTimeout(handle as ReturnType<typeof setTimeout>),
};

interface Recording {
  stream: StreamLike;
  recorder: RecorderLike;
  chunks: Blob[];
  mimeType: string | undefined;
  startedAt: number;
  tick: unknown;
  limit: unknown;
  cancelled: boolean;
  stopped: boolean;
}

export class Dictation {
  private current: DictationState = idleDictation;
  private readonly listeners = new Set<() => void>();
  private recording: Recording | null = null;
  /** A microphone request still on its way; the number of the attempt it belongs to. */
  private attempt = 0;
  private starting = false;
  private disposed = false;
  private abort = new AbortController();

  constructor(private readonly deps: DictationDeps) {}

  get state(): DictationState {
    return this.current;
  }

  /** True while the microphone is being asked for. */
  get isStarting(): boolean {
    return this.starting;
  }

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  };

  snapshot = (): DictationState => this.current;

  private set(next: Partial<DictationState>): void {
    if (this.disposed) return;
    this.current = { ...this.current, ...next };
    for (const listener of this.listeners) listener();
  }

  /** Clears the last failure and transcript and starts recording. */
  async start(): Promise<void> {
    if (this.disposed || this.starting || this.current.phase !== "idle") return;
    this.starting = true;
    const attempt = ++this.attempt;
    this.set({ failure: null, transcript: null, elapsed: 0 });
    let stream: StreamLike;
    try {
      stream = await this.deps.microphone();
    } catch (error) {
      this.starting = false;
      if (attempt !== this.attempt) return;
      const name = errorName(error);
      this.deps.warn("microphone unavailable", name);
      this.set({ failure: microphoneErrorKey(name, this.deps.desktop) });
      return;
    }
    this.starting = false;
    // Cancelled or disposed while the person was asked: the microphone goes off at once.
    if (attempt !== this.attempt || this.disposed) {
      stopTracks(stream);
      return;
    }
    const mimeType = recordingType((type) => this.deps.supports(type));
    let recorder: RecorderLike;
    try {
      recorder = this.deps.recorder(stream, mimeType);
    } catch (error) {
      stopTracks(stream);
      this.deps.warn("microphone unavailable", errorName(error));
      this.set({ failure: "ai.dictation.micFailed" });
      return;
    }
    const { timers } = this.deps;
    const recording: Recording = {
      stream,
      recorder,
      chunks: [],
      mimeType,
      startedAt: timers.now(),
      tick: undefined,
      limit: undefined,
      cancelled: false,
      stopped: false,
    };
    this.recording = recording;
    recorder.ondataavailable = (event) => {
      if (event.data && event.data.size > 0) recording.chunks.push(event.data);
    };
    recorder.onstop = () => void this.finish(recording);
    recorder.onerror = () => {
      this.end(recording);
      if (this.recording === recording) this.recording = null;
      recording.cancelled = true;
      this.set({ phase: "idle", elapsed: 0, failure: "ai.dictation.micFailed" });
    };
    try {
      recorder.start(1000);
    } catch (error) {
      this.end(recording);
      this.recording = null;
      this.deps.warn("microphone unavailable", errorName(error));
      this.set({ failure: "ai.dictation.micFailed" });
      return;
    }
    recording.tick = timers.setInterval(() => {
      this.set({ elapsed: Math.min(DICTATION_LIMIT_MS, timers.now() - recording.startedAt) });
    }, DICTATION_TICK_MS);
    recording.limit = timers.setTimeout(() => {
      this.set({ elapsed: DICTATION_LIMIT_MS });
      this.done();
    }, DICTATION_LIMIT_MS);
    this.set({ phase: "recording", elapsed: 0 });
  }

  /** Stops the recording and sends it. */
  done(): void {
    const recording = this.recording;
    if (!recording || recording.stopped) return;
    this.stopRecorder(recording);
  }

  /** Stops the recording and sends nothing; also gives up a microphone request still asked for. */
  cancel(): void {
    this.attempt++;
    this.starting = false;
    const recording = this.recording;
    if (!recording) return;
    recording.cancelled = true;
    this.recording = null;
    this.stopRecorder(recording);
    this.set({ phase: "idle", elapsed: 0 });
  }

  /** The composer goes away: a running recording is cancelled and a running transcription dropped. */
  dispose(): void {
    this.cancel();
    this.disposed = true;
    this.abort.abort();
  }

  /** Usable again after `dispose` (a component mounted anew), starting idle. */
  reopen(): void {
    if (!this.disposed) return;
    this.disposed = false;
    this.abort = new AbortController();
    this.current = idleDictation;
  }

  dismissTranscript(): void {
    this.set({ transcript: null });
  }

  private stopRecorder(recording: Recording): void {
    recording.stopped = true;
    this.clearTimers(recording);
    try {
      if (recording.recorder.state !== "inactive") recording.recorder.stop();
    } catch {
      // A recorder that has ended already sends its stop event or has sent it.
    }
    stopTracks(recording.stream);
  }

  private clearTimers(recording: Recording): void {
    const { timers } = this.deps;
    if (recording.tick !== undefined) timers.clearInterval(recording.tick);
    if (recording.limit !== undefined) timers.clearTimeout(recording.limit);
    recording.tick = recording.limit = undefined;
  }

  /** Tracks off and timers cleared; safe to call more than once. */
  private end(recording: Recording): void {
    recording.stopped = true;
    this.clearTimers(recording);
    stopTracks(recording.stream);
  }

  private async finish(recording: Recording): Promise<void> {
    this.end(recording);
    if (this.recording === recording) this.recording = null;
    if (recording.cancelled || this.disposed) return;
    if (recording.chunks.length === 0) {
      this.set({ phase: "idle", elapsed: 0 });
      return;
    }
    const type = recording.recorder.mimeType || recording.mimeType || "";
    const blob = new Blob(recording.chunks, type ? { type } : {});
    this.set({ phase: "sending" });
    try {
      const answer = await this.deps.transcribe(blob, this.abort.signal);
      if (this.disposed) return;
      this.set({ phase: "idle", elapsed: 0, transcript: answer.transcript });
      this.deps.onResult(answer);
    } catch (error) {
      this.set({ phase: "idle", elapsed: 0, failure: dictationErrorKey(error) });
    }
  }
}

function stopTracks(stream: StreamLike): void {
  for (const track of stream.getTracks()) {
    try {
      track.stop();
    } catch {
      // A track that cannot be stopped has ended.
    }
  }
}

/** The browser's recorder and microphone, where the web view can record audio. */
export function canDictate(): boolean {
  return typeof globalThis.MediaRecorder === "function" && typeof navigator !== "undefined" && typeof navigator.mediaDevices?.getUserMedia === "function";
}

export function browserRecorder(stream: StreamLike, mimeType: string | undefined): RecorderLike {
  return new MediaRecorder(stream as MediaStream, mimeType ? { mimeType } : undefined) as unknown as RecorderLike;
}
