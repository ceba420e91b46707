// The browser's server push channel: a WebSocket that wakes the change feed.

export type ServerEvent = "ready" | "changed";

export interface EventsChannel {
  /**
   * Opens the channel at the address (resolved against the page's address).
   * Answers the function that closes it again.
   */
  open(address: string, onEvent: (type: ServerEvent) => void, onClose: (code: number) => void): () => void;
}

function socketAddress(address: string): string {
  const url = new URL(address, globalThis.location.href);
  url.protocol = url.protocol === "https:" ? "wss:" : "ws:";
  return url.href;
}

function eventOf(data: unknown): ServerEvent | null {
  if (typeof data !== "string") return null;
  try {
    const message: unknown = JSON.parse(data);
    if (message === null || typeof message !== "object") return null;
    const type = (message as { type?: unknown }).type;
    return type === "ready" || type === "changed" ? type : null;
  } catch {
    return null;
  }
}

export const webEvents: EventsChannel = {
  open(address, onEvent, onClose) {
    const target = socketAddress(address);
    let closed = false;
    let socket: WebSocket | null = null;
    const onMessage = (event: MessageEvent) => {
      const type = eventOf(event.data);
      if (type) onEvent(type);
    };
    const onSocketClose = (event: CloseEvent) => onClose(event.code);
    queueMicrotask(() => {
      if (closed) return;
      socket = new WebSocket(target);
      socket.addEventListener("message", onMessage);
      socket.addEventListener("close", onSocketClose);
    });
    return () => {
      closed = true;
      if (!socket) return;
      socket.removeEventListener("message", onMessage);
      socket.removeEventListener("close", onSocketClose);
      socket.close(1000);
    };
  },
};
