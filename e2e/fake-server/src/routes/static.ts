// Serves the web build as a normal site: every path without a file of its own gets the start page,
// under the built application's content-security policy with this server's own origin for the API.
import { existsSync, readFileSync, statSync } from "node:fs";
import { extname, join, normalize, sep } from "node:path";
import type { App } from "../context.js";

const TYPES: Record<string, string> = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".mjs": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".json": "application/json",
  ".svg": "image/svg+xml",
  ".png": "image/png",
  ".webp": "image/webp",
  ".ico": "image/x-icon",
  ".woff2": "font/woff2",
  ".ttf": "font/ttf",
  ".txt": "text/plain; charset=utf-8",
  ".map": "application/json",
};

/**
 * The built application's policy, for a browser: the page reaches the API on its own origin
 * (and the change feed's WebSocket on the same host) instead of through the shell.
 */
export function browserPolicy(host: string, secure = false): string {
  const directives: [string, string][] = [
    ["base-uri", "'none'"],
    ["connect-src", `'self' ${secure ? "wss" : "ws"}://${host}`],
    ["default-src", "'self'"],
    ["font-src", "'self'"],
    ["form-action", "'none'"],
    ["frame-ancestors", "'none'"],
    ["img-src", "'self' blob:"],
    ["object-src", "'none'"],
    ["script-src", "'self'"],
    ["style-src", "'self'"],
    ["style-src-elem", "'self' data:"],
  ];
  return directives.map(([k, v]) => `${k} ${v}`).join("; ");
}

export function registerStatic(app: App, webDist: string | null): void {
  app.get("*", (c) => {
    const url = new URL(c.req.url);
    const host = c.req.header("host") ?? url.host;
    const headers = { "content-security-policy": browserPolicy(host, url.protocol === "https:") };
    if (webDist === null || !existsSync(join(webDist, "index.html"))) {
      return new Response("The web build is not there: run `npm run build` in web/.\n", {
        status: 404,
        headers: { "content-type": "text/plain; charset=utf-8", ...headers },
      });
    }
    let rel: string;
    try {
      rel = normalize(decodeURIComponent(url.pathname)).replace(/^([/\\])+/, "");
    } catch {
      rel = "";
    }
    let file = join(webDist, rel);
    if (!file.startsWith(webDist + sep) || rel === "" || !existsSync(file) || !statSync(file).isFile()) {
      file = join(webDist, "index.html");
    }
    const type = TYPES[extname(file)] ?? "application/octet-stream";
    const cache = file.includes(`${sep}assets${sep}`) ? "public, max-age=31536000, immutable" : "no-cache";
    return new Response(readFileSync(file), { status: 200, headers: { "content-type": type, "cache-control": cache, ...headers } });
  });
}
