// The toast store: at most three toasts on screen, the rest waiting in order.
// Module state for the page's lifetime; the Toaster draws what it holds.

export type ToastKind = "success" | "error" | "warning" | "info" | "loading";

export interface ToastAction {
  label: string;
  run: () => unknown;
  /** Makes the action a link to this address. */
  href?: string;
  /** Shown beside the label (for example "Ctrl+Z"). */
  shortcut?: string;
}

export interface Toast {
  id: string;
  kind: ToastKind;
  message: string;
  description?: string;
  action?: ToastAction;
  /** Milliseconds, or Infinity for a toast that stays until dismissed. */
  duration: number;
}

export interface ToastOptions {
  id?: string;
  duration?: number;
  description?: string;
  action?: ToastAction;
}

export interface ToastPromiseOptions<T> {
  id?: string;
  loading: string;
  success: string | ((value: T) => string);
  error: string | ((error: unknown) => string);
}

export const maxVisibleToasts = 3;

let visible: readonly Toast[] = [];
let queued: readonly Toast[] = [];
let counter = 0;
const listeners = new Set<() => void>();

function notify(): void {
  for (const listener of Array.from(listeners)) listener();
}

function durationOf(kind: ToastKind, options: ToastOptions): number {
  if (options.duration !== undefined) return options.duration;
  if (kind === "error" || kind === "loading") return Infinity;
  if (options.action) return 8_000;
  if (kind === "warning") return 7_000;
  return 5_000;
}

function fill(): void {
  if (visible.length >= maxVisibleToasts || queued.length === 0) return;
  const room = maxVisibleToasts - visible.length;
  visible = [...visible, ...queued.slice(0, room)];
  queued = queued.slice(room);
}

function show(kind: ToastKind, message: string, options: ToastOptions = {}): string {
  counter += 1;
  const id = options.id ?? `toast-${counter}`;
  const next: Toast = { id, kind, message, duration: durationOf(kind, options) };
  if (options.description !== undefined) next.description = options.description;
  if (options.action !== undefined) next.action = options.action;
  if (visible.some((entry) => entry.id === id)) visible = visible.map((entry) => (entry.id === id ? next : entry));
  else if (queued.some((entry) => entry.id === id)) queued = queued.map((entry) => (entry.id === id ? next : entry));
  else if (visible.length < maxVisibleToasts) visible = [...visible, next];
  else queued = [...queued, next];
  notify();
  return id;
}

function dismiss(id?: string): void {
  if (id === undefined) {
    visible = [];
    queued = [];
  } else {
    visible = visible.filter((entry) => entry.id !== id);
    queued = queued.filter((entry) => entry.id !== id);
  }
  fill();
  notify();
}

function textOf<V>(text: string | ((value: V) => string), value: V): string {
  return typeof text === "function" ? text(value) : text;
}

export const toast = {
  success: (message: string, options?: ToastOptions) => show("success", message, options),
  error: (message: string, options?: ToastOptions) => show("error", message, options),
  warning: (message: string, options?: ToastOptions) => show("warning", message, options),
  info: (message: string, options?: ToastOptions) => show("info", message, options),
  loading: (message: string, options?: ToastOptions) => show("loading", message, options),

  /** A loading toast that turns into success or failure under the same id; the promise's failure is passed on. */
  promise<T>(promise: Promise<T>, options: ToastPromiseOptions<T>): Promise<T> {
    const id = show("loading", options.loading, options.id !== undefined ? { id: options.id } : {});
    return promise.then(
      (value) => {
        show("success", textOf(options.success, value), { id });
        return value;
      },
      (error: unknown) => {
        show("error", textOf(options.error, error), { id });
        throw error;
      },
    );
  },

  /** Removes one toast, or every toast and the queue when no id is given. */
  dismiss,

  subscribe(listener: () => void): () => void {
    listeners.add(listener);
    return () => {
      listeners.delete(listener);
    };
  },

  /** The visible toasts, oldest first; the same array until something changes. */
  snapshot: (): readonly Toast[] => visible,

  /** Dismisses a visible toast and runs its action; a failing action is ignored. */
  runToastAction(id: string): void {
    const entry = visible.find((candidate) => candidate.id === id);
    if (!entry?.action) return;
    const { run } = entry.action;
    dismiss(id);
    try {
      const result = run();
      if (result instanceof Promise) result.catch(() => {});
    } catch {
      // The action's own failure handling has spoken, or there is none to give.
    }
  },
};

/** Everything waiting, for tests. */
export function queuedToasts(): readonly Toast[] {
  return queued;
}
