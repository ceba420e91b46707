// The fake server on a real loopback port, with the change feed's WebSocket at /api/v1/events.
import type { AddressInfo } from "node:net";
import type { IncomingMessage, Server } from "node:http";
import type { Duplex } from "node:stream";
import { createAdaptorServer } from "@hono/node-server";
import { WebSocketServer, type WebSocket } from "ws";
import { createFakeServer, type FakeServer, type FakeServerOptions } from "./app.js";
import { SESSION_COOKIE } from "./context.js";
import type { EventListener } from "./state.js";
import { isLoopbackAddress } from "./util.js";

export interface RunningFakeServer extends FakeServer {
  /** The server's address, for example "http://127.0.0.1:41234". */
  url: string;
  port: number;
  close(): Promise<void>;
}

export interface ServeOptions extends FakeServerOptions {
  /** 0 picks a free port. */
  port?: number;
  host?: string;
}

function cookieValue(header: string | undefined, name: string): string | undefined {
  for (const part of (header ?? "").split(";")) {
    const [k, ...v] = part.trim().split("=");
    if (k === name) return decodeURIComponent(v.join("="));
  }
  return undefined;
}

export async function startFakeServer(options: ServeOptions = {}): Promise<RunningFakeServer> {
  const fake = createFakeServer(options);
  const { state } = fake;
  const server = createAdaptorServer({ fetch: fake.app.fetch, hostname: options.host ?? "127.0.0.1" }) as Server;
  const wss = new WebSocketServer({ noServer: true });
  const sockets = new Set<WebSocket>();
  // Every connection, upgraded ones included: the HTTP server forgets a socket once it is upgraded,
  // and one whose close handshake is still under way would keep close() waiting for the peer.
  const connections = new Set<Duplex>();
  server.on("connection", (socket: Duplex) => {
    connections.add(socket);
    socket.once("close", () => connections.delete(socket));
  });

  server.on("upgrade", (req: IncomingMessage, socket: Duplex, head: Buffer) => {
    const path = new URL(req.url ?? "/", "http://x").pathname;
    if (path !== "/api/v1/events") {
      socket.destroy();
      return;
    }
    wss.handleUpgrade(req, socket, head, (ws) => {
      const sessionId = cookieValue(req.headers.cookie, SESSION_COOKIE);
      const session = sessionId ? state.sessions.get(sessionId) : undefined;
      state.appendLog({
        at: state.now(),
        method: "GET",
        path,
        query: "",
        headers: Object.fromEntries(Object.entries(req.headers).map(([k, v]) => [k, String(v)])),
        body: "",
        status: 101,
        auth: session ? "cookie" : "none",
        user: session ? (state.userById(session.userId)?.email ?? null) : null,
        injected: false,
        replayed: false,
      });
      if (!session || session.stage !== "active" || !isLoopbackAddress(req.socket.remoteAddress)) {
        ws.close(4001, "unauthenticated");
        return;
      }
      sockets.add(ws);
      const listener: EventListener = (event) => {
        if (event.type === "changed") ws.send(JSON.stringify({ type: "changed" }));
        else if (event.sessionId === session.id) ws.close(4001, "session ended");
      };
      state.listeners.add(listener);
      ws.on("close", () => {
        state.listeners.delete(listener);
        sockets.delete(ws);
      });
      ws.send(JSON.stringify({ type: "ready" }));
    });
  });

  await new Promise<void>((resolve, reject) => {
    server.once("error", reject);
    server.listen(options.port ?? 0, options.host ?? "127.0.0.1", () => resolve());
  });
  const port = (server.address() as AddressInfo).port;
  const url = `http://${options.host ?? "127.0.0.1"}:${port}`;
  return {
    ...fake,
    url,
    port,
    close: async () => {
      for (const ws of sockets) ws.terminate();
      wss.close();
      const closed = new Promise<void>((resolve) => server.close(() => resolve()));
      server.closeAllConnections?.();
      for (const socket of connections) socket.destroy();
      await closed;
    },
  };
}
