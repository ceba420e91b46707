// The window shell's script bridge, put on the global object of the shell's
// own pages before any page script runs. This module is the only place that
// knows its name.

/** A channel registered with the shell; serialises as "__CHANNEL__:<id>". */
export interface ShellChannel {
  readonly id: number;
  toJSON(): string;
}

export interface ShellBridge {
  /** Calls a shell command; rejects with the shell's answer as it came. */
  invoke(command: string, args: object): Promise<unknown>;
  /** Registers a callback for messages the shell sends on a channel, one at a time and in order. */
  createChannel(onMessage: (message: unknown) => void): ShellChannel;
  /** The label of the window the page is in ("main" or "updater"). */
  readonly label: string;
}

declare global {
  var __CORVANE_SHELL__: ShellBridge | undefined;
}

/** The bridge when the page runs inside the window shell, else undefined. */
export function shellBridge(): ShellBridge | undefined {
  return globalThis.__CORVANE_SHELL__ ?? undefined;
}
