import { describe, expect, it, vi } from "vitest";
import { ApiError } from "@/public";
import { Dictation, DICTATION_LIMIT_MS, type DictationDeps, type DictationTimers, type RecorderLike, type StreamLike, type TranscriptionAnswer } from "./dictation";

/** A clock whose timers run only when the test moves time on. */
class FakeTimers implements DictationTimers {
  time = 0;
  private next = 1;
  private readonly timers = new Map<number, { at: number; every?: number; run: () => void }>();
  now = () => this.time;
  setInterval = (run: () => void, ms: number) => this.add(run, ms, ms);
  setTimeout = (run: () => void, ms: number) => this.add(run, ms);
  clearInterval = (handle: unknown) => void this.timers.delete(handle as number);
  clearTimeout = (handle: unknown) => void this.timers.delete(handle as number);
  get pending(): number {
    return this.timers.size;
  }
  private add(run: () => void, ms: number, every?: number): number {
    const id = this.next++;
    this.timers.set(id, { at: this.time + ms, every, run });
    return id;
  }
  advance(ms: number): void {
    const end = this.time + ms;
    for (;;) {
      const due = [...this.timers.entries()].filter(([, t]) => t.at <= end).sort((a, b) => a[1].at - b[1].at)[0];
      if (!due) break;
      const [id, timer] = due;
      this.time = timer.at;
      if (timer.every) timer.at += timer.every;
      else this.timers.delete(id);
      timer.run();
    }
    this.time = end;
  }
}

class FakeTrack {
  stopped = false;
  stop() {
    this.stopped = true;
  }
}

class FakeRecorder implements RecorderLike {
  state = "inactive";
  ondataavailable: ((event: { data: Blob }) => void) | null = null;
  onstop: (() => void) | null = null;
  onerror: ((event: unknown) => void) | null = null;
  constructor(readonly mimeType: string, private readonly data: Blob[]) {}
  start() {
    this.state = "recording";
  }
  stop() {
    if (this.state === "inactive") return;
    this.state = "inactive";
    // The browser hands over the data and then reports the stop, after the call returns.
    queueMicrotask(() => {
      for (const data of this.data) this.ondataavailable?.({ data });
      this.onstop?.();
    });
  }
  fail() {
    this.onerror?.(new Event("error"));
  }
}

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

interface Setup {
  data?: Blob[];
  microphone?: () => Promise<StreamLike>;
  transcribe?: (recording: Blob) => Promise<TranscriptionAnswer>;
}

function setup({ data = [new Blob(["voice"], { type: "audio/webm" })], microphone, transcribe }: Setup = {}) {
  const timers = new FakeTimers();
  const tracks = [new FakeTrack(), new FakeTrack()];
  const recorders: FakeRecorder[] = [];
  const sent: Blob[] = [];
  const results: TranscriptionAnswer[] = [];
  const warnings: string[][] = [];
  const deps: DictationDeps = {
    microphone: microphone ?? (async () => ({ getTracks: () => tracks })),
    supports: (type) => type === "audio/webm",
    recorder: (_stream, mimeType) => {
      const recorder = new FakeRecorder(mimeType ?? "", data);
      recorders.push(recorder);
      return recorder;
    },
    transcribe: async (recording) => {
      sent.push(recording);
      return transcribe ? transcribe(recording) : { transcript: "hello there", text: "Hello there.", customer_language: "de" };
    },
    onResult: (answer) => results.push(answer),
    desktop: false,
    timers,
    warn: (...args) => warnings.push(args),
  };
  const dictation = new Dictation(deps);
  const tracksStopped = () => tracks.every((track) => track.stopped);
  return { dictation, timers, tracks, recorders, sent, results, warnings, tracksStopped };
}

describe("dictation", () => {
  it("records, shows the time, and sends on Done", async () => {
    const s = setup();
    await s.dictation.start();
    expect(s.dictation.state.phase).toBe("recording");
    expect(s.recorders[0]!.mimeType).toBe("audio/webm");
    s.timers.advance(1_250);
    expect(s.dictation.state.elapsed).toBe(1_250);
    s.dictation.done();
    expect(s.tracksStopped()).toBe(true);
    await flush();
    expect(s.sent).toHaveLength(1);
    expect(s.sent[0]!.type).toBe("audio/webm");
    expect(s.dictation.state).toMatchObject({ phase: "idle", transcript: "hello there", failure: null });
    expect(s.results).toEqual([{ transcript: "hello there", text: "Hello there.", customer_language: "de" }]);
    expect(s.timers.pending).toBe(0);
  });

  it("stops by itself at three minutes and sends without a press", async () => {
    const s = setup();
    await s.dictation.start();
    s.timers.advance(DICTATION_LIMIT_MS - 1);
    expect(s.dictation.state.phase).toBe("recording");
    expect(s.tracksStopped()).toBe(false);
    s.timers.advance(1);
    expect(s.dictation.state.elapsed).toBe(DICTATION_LIMIT_MS);
    expect(s.tracksStopped()).toBe(true);
    await flush();
    expect(s.sent).toHaveLength(1);
    expect(s.timers.pending).toBe(0);
  });

  it("cancel sends nothing", async () => {
    const s = setup();
    await s.dictation.start();
    s.timers.advance(5_000);
    s.dictation.cancel();
    expect(s.tracksStopped()).toBe(true);
    expect(s.dictation.state.phase).toBe("idle");
    await flush();
    expect(s.sent).toHaveLength(0);
    expect(s.results).toHaveLength(0);
    expect(s.timers.pending).toBe(0);
  });

  it.each([
    { name: "no chunks", data: [] as Blob[] },
    { name: "only empty chunks", data: [new Blob([]), new Blob([])] },
  ])("a recording with $name returns to idle without sending", async ({ data }) => {
    const s = setup({ data });
    await s.dictation.start();
    s.dictation.done();
    await flush();
    expect(s.sent).toHaveLength(0);
    expect(s.dictation.state).toMatchObject({ phase: "idle", failure: null });
    expect(s.tracksStopped()).toBe(true);
  });

  it("disposal while recording stops the tracks and sends nothing", async () => {
    const s = setup();
    await s.dictation.start();
    s.dictation.dispose();
    await flush();
    expect(s.tracksStopped()).toBe(true);
    expect(s.sent).toHaveLength(0);
    expect(s.timers.pending).toBe(0);
  });

  it("disposal while the microphone is asked for stops the stream that arrives later", async () => {
    let grant: (stream: StreamLike) => void = () => {};
    const late = [new FakeTrack()];
    const s = setup({ microphone: () => new Promise((resolve) => (grant = resolve)) });
    const started = s.dictation.start();
    s.dictation.dispose();
    grant({ getTracks: () => late });
    await started;
    expect(late[0]!.stopped).toBe(true);
    expect(s.recorders).toHaveLength(0);
  });

  it("a recorder failure stops the tracks and shows the failure", async () => {
    const s = setup();
    await s.dictation.start();
    s.recorders[0]!.fail();
    expect(s.tracksStopped()).toBe(true);
    expect(s.dictation.state).toMatchObject({ phase: "idle", failure: "ai.dictation.micFailed" });
    s.recorders[0]!.stop();
    await flush();
    expect(s.sent).toHaveLength(0);
    expect(s.timers.pending).toBe(0);
  });

  it("a refused microphone warns with the error's name and shows its text", async () => {
    const s = setup({ microphone: () => Promise.reject(new DOMException("no", "NotAllowedError")) });
    await s.dictation.start();
    expect(s.warnings).toEqual([["microphone unavailable", "NotAllowedError"]]);
    expect(s.dictation.state).toMatchObject({ phase: "idle", failure: "ai.dictation.noMicrophone" });
  });

  it.each([
    { error: new ApiError(422, "nothing_heard", ""), key: "ai.dictation.nothingHeard" },
    { error: new ApiError(413, "unknown", ""), key: "ai.dictation.tooLong" },
    { error: new TypeError("offline"), key: "ai.error.failed" },
  ])("a transcription failure $error.code shows its text; a new start clears it", async ({ error, key }) => {
    const s = setup({ transcribe: () => Promise.reject(error) });
    await s.dictation.start();
    s.dictation.done();
    await flush();
    expect(s.dictation.state).toMatchObject({ phase: "idle", failure: key, transcript: null });
    expect(s.results).toHaveLength(0);
    await s.dictation.start();
    expect(s.dictation.state).toMatchObject({ phase: "recording", failure: null });
    s.dictation.cancel();
  });

  it("shows sending while the transcription runs and drops its answer after disposal", async () => {
    let answer: (value: TranscriptionAnswer) => void = () => {};
    const s = setup({ transcribe: () => new Promise((resolve) => (answer = resolve)) });
    const seen = vi.fn();
    s.dictation.subscribe(() => seen(s.dictation.state.phase));
    await s.dictation.start();
    s.dictation.done();
    await flush();
    expect(s.dictation.state.phase).toBe("sending");
    s.dictation.dispose();
    answer({ transcript: "late", text: "late" });
    await flush();
    expect(s.results).toHaveLength(0);
    expect(seen).toHaveBeenCalledWith("sending");
  });
});
