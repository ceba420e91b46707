// Hostile mail in the real program's web view (WebKitGTK under the application's own policy): framed
// the way the message view frames mail (a srcdoc frame allowing same-origin access only, no
// referrer, the mail policy first in its document), the raw fixture, not even cleaned, runs no
// script and reaches no outside host. Every outside address of the fixture points at a recorder on
// loopback, so that a request that got out would be seen; the frame's load event waits for every
// picture, frame and sheet it fetched.
import { createServer, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import { HOSTILE_HTML, OUTSIDE } from "../fake-server/src/mail-fixtures.js";
import { desktopBinary, webDriverPath } from "../lib/paths.js";
import { until } from "../lib/processes.js";
import { startDesktopEnvironment, type DesktopEnvironment } from "./environment.js";
import { startProgram, type Program } from "./program.js";

const POLICY =
  "default-src 'none'; script-src 'none'; style-src data:; img-src 'self' data: blob:; font-src 'none'; connect-src 'none'; media-src 'none'; object-src 'none'; frame-src 'none'; base-uri 'none'; form-action 'none'";

let desktop: DesktopEnvironment;
let program: Program;
let recorder: Server;
const reached: string[] = [];
let outside = "";

beforeAll(async () => {
  if (!desktopBinary() || !webDriverPath()) throw new Error("no desktop program or WebKitWebDriver (see the suite's set-up)");
  recorder = createServer((req, res) => {
    reached.push(req.url ?? "");
    res.writeHead(200, { "content-type": "text/plain" }).end("recorded");
  });
  await new Promise<void>((resolve) => recorder.listen(0, "127.0.0.1", resolve));
  outside = `http://127.0.0.1:${(recorder.address() as AddressInfo).port}`;
  desktop = await startDesktopEnvironment();
  program = await startProgram(desktop, desktopBinary()!, webDriverPath()!);
  await until("the start page", () =>
    program.run<boolean>(`arguments[arguments.length - 1](document.readyState === "complete" && typeof globalThis.__CORVANE_SHELL__ === "object")`).catch(() => false),
  );
});

afterAll(async () => {
  await program?.close();
  await desktop?.close();
  await new Promise((resolve) => recorder?.close(resolve));
});

describe("hostile mail in the desktop program", () => {
  test("framed as the message view frames it, it runs no script and reaches no outside host", async () => {
    // The recorder answers: a control request from the test itself shows it would see one.
    expect((await fetch(`${outside}/control`)).status).toBe(200);
    reached.length = 0;
    const html = HOSTILE_HTML.replaceAll(OUTSIDE, outside);
    const document = `<!doctype html><html><head><meta http-equiv="Content-Security-Policy" content="${POLICY}"><meta name="referrer" content="no-referrer"></head><body>${html}</body></html>`;
    await program.run(
      `const frame = document.createElement("iframe");
       frame.setAttribute("sandbox", "allow-same-origin");
       frame.setAttribute("referrerpolicy", "no-referrer");
       frame.title = "Message HTML content";
       frame.srcdoc = arguments[0];
       document.body.append(frame);
       arguments[arguments.length - 1](true);`,
      document,
    );
    // The frame's document is complete once everything it fetched has loaded or failed.
    const outcome = await until("the framed mail, loaded", () =>
      program.run<string>(
        `const frame = document.querySelector('iframe[title="Message HTML content"]');
         const doc = frame && frame.contentDocument;
         // Through the prototype: the raw fixture clobbers the document's own members on purpose.
         const hello = doc && Document.prototype.getElementById.call(doc, "hello");
         arguments[arguments.length - 1](doc && doc.readyState === "complete" && hello ? JSON.stringify({
           ran: globalThis.__mailScriptRan ?? null,
           hello: hello.textContent,
           where: String(frame.contentWindow.location.href),
         }) : "");`,
      ),
      30_000,
    );
    const result = JSON.parse(outcome) as { ran: string | null; hello: string | null; where: string | null };
    expect(result).toEqual({ ran: null, hello: "Hello from the hostile fixture", where: "about:srcdoc" });
    // Clicking the script link inside the frame does nothing either.
    await program.run(
      `const frame = document.querySelector('iframe[title="Message HTML content"]');
       Document.prototype.getElementById.call(frame.contentDocument, "js-link").click();
       arguments[arguments.length - 1](true);`,
    );
    const after = await program.run<string>(
      `const frame = document.querySelector('iframe[title="Message HTML content"]');
       arguments[arguments.length - 1](JSON.stringify({ ran: globalThis.__mailScriptRan ?? null, where: String(frame.contentWindow.location.href) }));`,
    );
    expect(JSON.parse(after)).toEqual({ ran: null, where: "about:srcdoc" });
    expect(reached).toEqual([]);
  });
});
