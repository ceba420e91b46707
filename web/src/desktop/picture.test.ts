import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installShellStub, type ShellStub } from "@/test/shell-stub";
import { resolvePicture } from "./picture";
import { webPlatform } from "./platform";

let stub: ShellStub | undefined;
let made: Blob[] = [];
const server = vi.fn(async (_input: string, _init: RequestInit) => new Response(new Uint8Array([1, 2]), { status: 200, headers: { "content-type": "image/png" } }));

beforeEach(() => {
  made = [];
  URL.createObjectURL = vi.fn((blob: Blob) => {
    made.push(blob);
    return `blob:test/${made.length}`;
  });
  server.mockClear();
  stub = installShellStub({ fetch: server });
});
afterEach(() => stub?.uninstall());

const bytesOf = async (blob: Blob) => Array.from(new Uint8Array(await blob.arrayBuffer()));

describe("resolvePicture: inline pictures", () => {
  it.each<[string, string, string, number[]]>([
    ["PNG", "data:image/png;base64,AAEC", "image/png", [0, 1, 2]],
    ["the address's own letter case", "DATA:IMAGE/PNG;BASE64,/w==", "IMAGE/PNG", [255]],
    ["a parameter before base64", "data:image/jpeg;name=a.jpg;base64,AA==", "image/jpeg", [0]],
    ["GIF up to a second comma", "data:image/gif;base64,AAE=,ignored", "image/gif", [0, 1]],
    ["WebP", "data:image/webp;base64,", "image/webp", []],
  ])("%s becomes an object address of the decoded bytes", async (_, address, type, bytes) => {
    await expect(resolvePicture(address)).resolves.toBe("blob:test/1");
    expect(made).toHaveLength(1);
    expect(made[0]!.type).toBe(type.toLowerCase());
    await expect(bytesOf(made[0]!)).resolves.toEqual(bytes);
  });

  it.each([
    ["without ;base64", "data:image/png,AAEC"],
    ["SVG", "data:image/svg+xml;base64,PHN2Zz4="],
    ["another image type", "data:image/pngx;base64,AAEC"],
    ["text", "data:text/html;base64,PGI+"],
    ["not Base64", "data:image/png;base64,@@@@"],
    ["unpadded Base64", "data:image/png;base64,AA"],
  ])("%s answers null", async (_, address) => {
    await expect(resolvePicture(address)).resolves.toBeNull();
    expect(made).toHaveLength(0);
    expect(server).not.toHaveBeenCalled();
  });
});

describe("resolvePicture: the server's mail pictures", () => {
  it.each([
    ["a foreign host with a port, query and fragment", "https://cdn.other.example:8443/api/v1/mail-images/p1?size=2#x"],
    ["plain http", "http://desk.example/api/v1/mail-images/p1"],
  ])("%s is fetched from the signed-in server by its bare path", async (_, address) => {
    await expect(resolvePicture(address)).resolves.toBe("blob:test/1");
    expect(stub!.requests).toEqual([
      { method: "GET", path: "/api/v1/mail-images/p1", body: null, if_match: null, idempotency_key: null, if_none_match: null },
    ]);
    await expect(bytesOf(made[0]!)).resolves.toEqual([1, 2]);
  });

  it.each([
    ["another API path", "https://desk.example/api/v1/tickets/1"],
    ["a look-alike prefix", "https://desk.example/api/v1/mail-imagesX/1"],
    ["another scheme", "ftp://desk.example/api/v1/mail-images/1"],
    ["a relative address", "/api/v1/mail-images/1"],
    ["unparsable text", "http://"],
    ["a blob address", "blob:https://desk.example/1"],
  ])("%s answers null without a request", async (_, address) => {
    await expect(resolvePicture(address)).resolves.toBeNull();
    expect(stub!.requests).toHaveLength(0);
  });

  it("answers null for a status outside 2xx", async () => {
    server.mockResolvedValueOnce(new Response("{}", { status: 404, headers: { "content-type": "application/json" } }));
    await expect(resolvePicture("https://desk.example/api/v1/mail-images/gone")).resolves.toBeNull();
    expect(made).toHaveLength(0);
  });

  it("answers null when the shell fails the request", async () => {
    stub!.uninstall();
    stub = installShellStub({ failures: { api_request: { code: "network" } } });
    await expect(resolvePicture("https://desk.example/api/v1/mail-images/p")).resolves.toBeNull();
  });
});

describe("webPlatform.picture", () => {
  const origin = window.location.origin;
  // Inline pictures become object addresses, as on the desktop: a mail frame inherits the page's
  // image policy, which admits blob: but not data: addresses.
  it("turns an inline PNG into an object address", async () => {
    await expect(webPlatform.picture("data:image/png;base64,AAEC")).resolves.toMatch(/^blob:/);
  });
  it.each<[string, string, boolean]>([
    ["an inline picture without base64", "data:image/gif,GIF89a", false],
    ["an inline SVG", "data:image/svg+xml;base64,PHN2Zz4=", false],
    ["a same-origin mail picture", `${origin}/api/v1/mail-images/p?x=1`, true],
    ["a foreign mail picture", "https://elsewhere.example/api/v1/mail-images/p", false],
    ["a same-origin other path", `${origin}/api/v1/tickets`, false],
    ["a remote picture", "https://tracker.example/pixel.gif", false],
    ["garbage", "::", false],
  ])("%s", async (_, address, kept) => {
    await expect(webPlatform.picture(address)).resolves.toBe(kept ? address : null);
  });
});
