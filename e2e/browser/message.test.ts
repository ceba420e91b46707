// The message view in Chromium, on its harness page (e2e/mail-harness: the view of one fixture
// message of the fake server, built with the web project's Vite and served under the application's
// content-security policy). The first group runs the view's rules as tables of cases in the real
// browser engine (its HTML parser, CSS parser and URL parser); the others drive the view against
// the fake server with every request to another host intercepted and recorded.
import { fileURLToPath } from "node:url";
import type { Page, Route } from "playwright-core";
import { describe } from "vitest";
import { buildKitHarness, type HarnessBuild } from "../kit-harness/build.js";
import { HOSTILE_HTML, MAIL_FIXTURE_TICKET } from "../fake-server/src/mail-fixtures.js";
import { SEED_USERS } from "../fake-server/src/seed.js";
import { startFakeServer, type RunningFakeServer } from "../fake-server/src/serve.js";
import { expectAccessible } from "./accessibility.js";
import { closeFakeServer, expect, requests, signIn, test as base, type Violation } from "./fixtures.js";

const HARNESS_CONFIG = fileURLToPath(new URL("../mail-harness/vite.config.ts", import.meta.url));
const POLICY =
  "default-src 'none'; script-src 'none'; style-src data:; img-src 'self' data: blob:; font-src 'none'; connect-src 'none'; media-src 'none'; object-src 'none'; frame-src 'none'; base-uri 'none'; form-action 'none'";

/**
 * Reports of the page's own policy about attributes it met while mail HTML was parsed into an inert
 * document to be cleaned: the browser refuses to apply a style element or attribute, compile an
 * event handler or take a base address there and says so, although nothing would run or show in such a document. Nothing of
 * that reaches the page or the frame (the frame's own checks are below); every other report still
 * fails the test.
 */
const INERT_PARSE_REPORT =
  /^(Applying inline style violates|Executing inline event handler violates|Setting the document's base URI to .* violates)|^((style|script)-src-attr|style-src-elem) blocked inline in |^base-uri blocked /;

const test = base.extend<{ harness: HarnessBuild; fake: RunningFakeServer; outside: string[]; violations: Violation[] }>({
  violations: async ({}, use) => {
    const list: Violation[] = [];
    const push = list.push.bind(list);
    Object.defineProperty(list, "push", {
      value: (...items: Violation[]) => push(...items.filter((v) => !INERT_PARSE_REPORT.test(v.text))),
      enumerable: false,
    });
    await use(list);
  },
  harness: [
    async ({}, use) => {
      const build = await buildKitHarness(HARNESS_CONFIG);
      await use(build);
      build.remove();
    },
    { scope: "file" },
  ],
  fake: [
    async ({ harness }, use) => {
      const server = await startFakeServer({ webDist: harness.dir });
      await use(server);
      await closeFakeServer(server);
    },
    { scope: "file" },
  ],
  // Every request that leaves the fake server's origin, from the page or any frame in it: recorded
  // and refused. The page also records what it hands to window.open (the web platform's way out).
  outside: async ({ context, fake }, use) => {
    const seen: string[] = [];
    await context.route(
      (url) => url.origin !== new URL(fake.url).origin && url.protocol !== "data:" && url.protocol !== "blob:",
      (route: Route) => {
        seen.push(route.request().url());
        return route.abort();
      },
    );
    await context.addInitScript(() => {
      const w = window as unknown as { __opened: string[] };
      w.__opened = [];
      window.open = ((url?: string | URL) => {
        w.__opened.push(String(url));
        return null;
      }) as typeof window.open;
    });
    await use(seen);
  },
});

type MailApi = Record<string, (...args: never[]) => unknown>;

/** Runs `fn` in the harness page with the view's functions as its first argument. */
function inPage<A, R>(page: Page, fn: (mail: MailApi, arg: A) => R, arg: A): Promise<R> {
  return page.evaluate(
    ([source, value]) => {
      const mail = (window as unknown as { mail: MailApi }).mail;
      return (0, eval)(`(${source})`)(mail, value);
    },
    [fn.toString(), arg] as const,
  ) as Promise<R>;
}

async function openHarness(page: Page, fake: RunningFakeServer, message?: string): Promise<void> {
  page.setDefaultTimeout(15_000);
  await signIn(page, fake, SEED_USERS.agent);
  await page.goto(message ? `/?message=${message}` : "/");
  await page.waitForFunction(() => document.body.dataset.ready === "true");
}

const frameOf = (page: Page) => page.frameLocator('iframe[title="Message HTML content"]');
const opened = (page: Page) => page.evaluate(() => (window as unknown as { __opened: string[] }).__opened);

describe("mail rules, in the browser engine", () => {
  test("the safe document of hostile mail holds no active part and no outside address that loads", async ({ page, fake, outside }) => {
    await openHarness(page, fake);
    const result = await inPage(
      page,
      (mail, html: string) => {
        const out = mail.buildMailDocument!(html as never, { quote: "Q", signature: "S" } as never, new Map() as never) as string;
        const doc = new DOMParser().parseFromString(out, "text/html");
        const link = doc.querySelector("link")!;
        const sheet = new TextDecoder().decode(Uint8Array.from(atob(link.getAttribute("href")!.split(",")[1]!), (c) => c.charCodeAt(0)));
        return {
          out,
          sheet,
          head: Array.from(doc.head.children, (e) => e.outerHTML.slice(0, 60)),
          loaders: Array.from(doc.querySelectorAll("[src], [srcset], [background], [poster], [data], [action], [formaction], [ping]"), (e) => e.outerHTML),
          hrefs: Array.from(doc.querySelectorAll("[href]"), (e) => `${e.localName} ${e.getAttribute("href")}`),
          handlers: Array.from(doc.querySelectorAll("*")).flatMap((e) => e.getAttributeNames().filter((n) => n.startsWith("on"))),
          clobbering: Array.from(doc.querySelectorAll("[name], [id]"), (e) => `${e.getAttribute("id")}/${e.getAttribute("name")}`),
          bodyClass: doc.body.className,
        };
      },
      HOSTILE_HTML,
    );
    // Vectors that must be absent from the document text.
    const absent: [string, RegExp][] = [
      ["script element", /<script/i],
      ["event handler", /\son\w+=/i],
      ["javascript: address", /javascript:/i],
      ["data: page", /data:text\/html/i],
      ["file: address", /file:/i],
      ["srcset", /srcset/i],
      ["background attribute", /background=/i],
      ["frames", /<iframe|srcdoc/i],
      ["plug-ins", /<object|<embed/i],
      ["media", /<video|<audio|poster=/i],
      ["forms", /<form|<input|<button|action=/i],
      ["SVG and MathML", /<svg|<math|<image/i],
      ["meta refresh", /refresh/i],
      ["base element", /<base/i],
      ["outside style sheet", /link\.css|prefetch/i],
      ["tracking pixel", /tracker\.gif/i],
      ["ping and target", /ping=|target=/i],
      ["mXSS image", /mxss/i],
    ];
    for (const [name, pattern] of absent) expect(result.out, name).not.toMatch(pattern);
    expect(result.handlers).toEqual([]);
    expect(result.loaders).toEqual([]);
    // Links: only the http one stays, on an a element; the area and the other schemes lost theirs.
    expect(result.hrefs).toEqual(["link data:text/css;base64," + result.out.split("base64,")[1]!.split('"')[0], "a http://outside.example/ping"]);
    // The policy first, then the charset, the referrer policy and the one data: sheet.
    expect(result.head).toEqual([
      `<meta http-equiv="Content-Security-Policy" content="${POLICY}">`.slice(0, 60),
      '<meta charset="utf-8">',
      '<meta name="referrer" content="no-referrer">',
      expect.stringMatching(/^<link rel="stylesheet" href="data:text\/css;base64,/),
    ]);
    expect(result.out).toContain(`content="${POLICY}"`);
    // The sheet: no address of any kind, no font faces or imports; the kept colour survives.
    expect(result.sheet).not.toMatch(/url\(|@import|@font-face|position|behavior/i);
    expect(result.sheet).toContain(".hostile-bg{color:rgb(18, 52, 86)}");
    // DOMPurify's clobbering protection took the id and name that shadow document members.
    expect(result.clobbering.some((x) => /getElementById|cookie|\/body/.test(x))).toBe(false);
    expect(result.bodyClass).toBe("mail-body");
    expect(outside).toEqual([]);
  });

  test("folds: the quote and signature selectors, nesting, the signature paragraph rule, no labels", async ({ page, fake }) => {
    await openHarness(page, fake);
    const cases: [string, string, boolean, string[]][] = [
      ["cite blockquote", '<p>Hi</p><blockquote type="cite">old</blockquote>', true, ["Q"]],
      ["plain blockquote stays", "<p>Hi</p><blockquote>old</blockquote>", true, []],
      ["gmail quote", '<p>Hi</p><div class="gmail_quote">old</div>', true, ["Q"]],
      ["yahoo quote", '<p>Hi</p><div class="yahoo_quoted">old</div>', true, ["Q"]],
      ["proton quote", '<p>Hi</p><div class="protonmail_quote">old</div>', true, ["Q"]],
      ["nested quotes fold once", '<p>Hi</p><div class="gmail_quote"><blockquote type="cite">older</blockquote></div>', true, ["Q"]],
      ["gmail signature", '<p>Hi</p><div class="gmail_signature">Anna</div>', true, ["S"]],
      ["moz signature", '<p>Hi</p><pre class="moz-signature">Anna</pre>', true, ["S"]],
      ["smartmail signature", '<p>Hi</p><div data-smartmail="gmail_signature">Anna</div>', true, ["S"]],
      ["outlook signature", '<p>Hi</p><div id="Signature">Anna</div>', true, ["S"]],
      ["signature inside a quote", '<p>Hi</p><blockquote type="cite"><div class="gmail_signature">x</div></blockquote>', true, ["Q"]],
      ["sign-off paragraph", "<p>Thanks</p><p>Best regards,<br>Anna</p>", true, ["S"]],
      ["German sign-off", "<p>Danke</p><p>Mit freundlichen Grüßen</p>", true, ["S"]],
      ["Russian sign-off", "<p>Спасибо</p><p>С уважением, Анна</p>", true, ["S"]],
      ["dash line", "<p>Thanks</p><p>-- <br>Anna</p>", true, ["S"]],
      ["iPhone", "<p>Thanks</p><p>Sent from my iPhone</p>", true, ["S"]],
      ["first paragraph is no signature", "<p>Best regards</p>", true, []],
      ["after a blank paragraph", "<p> </p><p>Best regards</p>", true, []],
      ["a word that only starts alike", "<p>Thanks</p><p>Best regardsless</p>", true, []],
      ["without labels nothing folds", '<p>Hi</p><blockquote type="cite">old</blockquote><p>Best regards</p>', false, []],
    ];
    const got = await inPage(
      page,
      (mail, list: [string, string, boolean][]) =>
        list.map(([, html, labels]) => {
          const out = mail.buildMailDocument!(html as never, (labels ? { quote: "Q", signature: "S" } : null) as never, new Map() as never) as string;
          const doc = new DOMParser().parseFromString(out, "text/html");
          return Array.from(doc.querySelectorAll("details.mail-fold > summary"), (s) => s.textContent ?? "");
        }),
      cases.map(([name, html, labels]) => [name, html, labels] as [string, string, boolean]),
    );
    expect(Object.fromEntries(cases.map(([name], i) => [name, got[i]]))).toEqual(Object.fromEntries(cases.map(([name, , , want]) => [name, want])));
  });

  test("inline styles become numbered classes with filtered rules; images only through the map", async ({ page, fake }) => {
    await openHarness(page, fake);
    const got = await inPage(
      page,
      (mail) => {
        const html =
          '<body style="color:red" class="a&quot;b<c"><div style="position:absolute;color:blue"><span style="margin:0">x</span></div>' +
          '<img src="https://pics.example/a.png"><img src="cid:logo"><p style="background:url(x)">y</p></body>';
        const map = new Map([["https://pics.example/a.png", "blob:http://x/1"]]);
        const out = mail.buildMailDocument!(html as never, null as never, map as never) as string;
        const doc = new DOMParser().parseFromString(out, "text/html");
        const href = doc.querySelector("link")!.getAttribute("href")!;
        const sheet = new TextDecoder().decode(Uint8Array.from(atob(href.split(",")[1]!), (c) => c.charCodeAt(0)));
        return {
          bodyClass: doc.body.getAttribute("class"),
          classes: Array.from(doc.body.querySelectorAll("[class]"), (e) => e.getAttribute("class")),
          rules: sheet.split("\n").filter((l) => l.startsWith(".mail-inline")),
          images: Array.from(doc.querySelectorAll("img"), (i) => i.getAttribute("src")),
          raw: out.includes('class="a&amp;quot;b&lt;c mail-inline-0"') || out.includes('class="a&quot;b&lt;c mail-inline-0"'),
        };
      },
      null,
    );
    expect(got.bodyClass).toBe('a"b<c mail-inline-0');
    expect(got.raw).toBe(true);
    expect(got.classes).toEqual(["mail-inline-1", "mail-inline-2", "mail-inline-3"]);
    expect(got.rules).toEqual([
      ".mail-inline-0{color:red}",
      ".mail-inline-1{color:blue}",
      ".mail-inline-2{margin:0px;margin-top:0px;margin-right:0px;margin-bottom:0px;margin-left:0px}",
      ".mail-inline-3{background-color:initial}",
    ]);
    expect(got.images).toEqual(["blob:http://x/1", null]);
  });

  test("the style filter keeps the listed properties and writes back style and media rules only", async ({ page, fake }) => {
    await openHarness(page, fake);
    const nest = (levels: number) => "@media screen{".repeat(levels) + "p{color:red}" + "}".repeat(levels);
    const declarations: [string, string][] = [
      ["position:absolute;color:red", "color:red"],
      ["color:red !important;width:10px", "color:red!important;width:10px"],
      ["background:url(https://x.example/a.png) #fff", "background-color:rgb(255, 255, 255)"],
      ["animation:spin 1s;transform:rotate(1deg);z-index:9", ""],
      ["font-family:Arial;behavior:url(x)", "font-family:Arial"],
      ["not css at all", ""],
    ];
    const sheets: [string, string][] = [
      ["p{color:red;position:fixed}", "p{color:red}"],
      ['@font-face{font-family:x;src:url("https://x.example/f.woff")} p{color:red}', "p{color:red}"],
      ['@import url("https://x.example/a.css"); p{color:red}', "p{color:red}"],
      ["@keyframes k{from{color:red}} a{color:blue!important}", "a{color:blue!important}"],
      ["@media (max-width: 600px){td{width:100%}}", "@media (max-width: 600px){td{width:100%}}"],
      [nest(8), "@media screen{".repeat(8) + "p{color:red}" + "}".repeat(8)],
      [nest(9), "@media screen{".repeat(8) + "}".repeat(8)],
      ["p{color:red}} body{color:blue", ""],
      ["", ""],
    ];
    const got = await inPage(
      page,
      (mail, [d, s]: [string[], string[]]) => [d.map((x) => mail.filterDeclarations!(x as never)), s.map((x) => mail.filterStyleSheet!(x as never))],
      [declarations.map(([x]) => x), sheets.map(([x]) => x)] as [string[], string[]],
    );
    expect(got[0]).toEqual(declarations.map(([, want]) => want));
    expect(got[1]).toEqual(sheets.map(([, want]) => want));
  });

  test("links: allowed schemes, look-alike hosts", async ({ page, fake }) => {
    await openHarness(page, fake);
    const safe: [string, boolean][] = [
      ["https://shop.example/a", true],
      ["http://shop.example", true],
      ["mailto:help@shop.example", true],
      ["tel:+49301234", true],
      ["javascript:alert(1)", false],
      [" JavaScript:alert(1)", false],
      ["data:text/html,x", false],
      ["file:///etc/passwd", false],
      ["/relative/path", false],
      ["", false],
      ["ftp://files.example", false],
    ];
    const pairs: [string, string, { shown: string; real: string } | null][] = [
      ["www.bank.example", "https://evil.example/pay", { shown: "www.bank.example", real: "evil.example" }],
      ["bank.example", "https://bank.example.evil.example/", { shown: "bank.example", real: "bank.example.evil.example" }],
      ["https://paypal.example/login", "https://paypa1.example/login", { shown: "paypal.example", real: "paypa1.example" }],
      ["www.shop.example", "https://news.shop.example/offer", null],
      ["shop.example", "https://www.shop.example/", null],
      ["SHOP.example", "https://shop.EXAMPLE/", null],
      ["Click here", "https://evil.example/", null],
      ["shop", "https://evil.example/", null],
      ["shop.example", "mailto:x@evil.example", null],
      ["bücher.example", "https://xn--bcher-kva.example/", null],
      ["bücher.example", "https://buecher.example/", { shown: "xn--bcher-kva.example", real: "buecher.example" }],
      ["shop.example:8080/x", "https://other.example/", { shown: "shop.example", real: "other.example" }],
    ];
    const got = await inPage(
      page,
      (mail, [a, b]: [string[], [string, string][]]) => [a.map((x) => mail.isSafeMailLink!(x as never)), b.map(([t, h]) => mail.lookAlike!(t as never, h as never))],
      [safe.map(([x]) => x), pairs.map(([t, h]) => [t, h] as [string, string])] as [string[], [string, string][]],
    );
    expect(got[0]).toEqual(safe.map(([, want]) => want));
    expect(got[1]).toEqual(pairs.map(([, , want]) => want));
  });

  test("plain text: attributions, signatures, addresses", async ({ page, fake }) => {
    await openHarness(page, fake);
    const lines = (n: number) => Array.from({ length: n - 1 }, (_, i) => `line ${i + 1}`).join("\n");
    const texts: [string, string, [string, string][]][] = [
      ["English attribution", "Hi\n\nOn Monday Anna wrote:\n\n> old\n> older", [["body", "Hi\n"], ["quote", "On Monday Anna wrote:\n\n> old\n> older"]]],
      ["German attribution", "Hallo\nAnna schrieb:\n\n> alt", [["body", "Hallo"], ["quote", "Anna schrieb:\n\n> alt"]]],
      ["Russian attribution", "Привет\nАнна написала:\n> старое", [["body", "Привет"], ["quote", "Анна написала:\n> старое"]]],
      ["Russian (а)", "Привет\nАнна писал(а) :\n> старое", [["body", "Привет"], ["quote", "Анна писал(а) :\n> старое"]]],
      ["French attribution", "Salut\nAnna a ÉCRIT :\n> ancien", [["body", "Salut"], ["quote", "Anna a ÉCRIT :\n> ancien"]]],
      ["attribution without a quote", "Hi\nAnna wrote:\nnothing quoted", [["body", "Hi\nAnna wrote:\nnothing quoted"]]],
      ["20 signature lines fold", `Hi\nBest regards\n${lines(20)}`, [["body", "Hi"], ["signature", `Best regards\n${lines(20)}`]]],
      ["21 signature lines stay", `Hi\nBest regards\n${lines(21)}`, [["body", `Hi\nBest regards\n${lines(21)}`]]],
      ["dash line", "Hi\n-- \nAnna", [["body", "Hi"], ["signature", "-- \nAnna"]]],
      ["dashes without the blank", "Hi\n--\nAnna", [["body", "Hi\n--\nAnna"]]],
      ["sign-off on the first line", "Kind regards\nAnna", [["body", "Kind regards\nAnna"]]],
      ["Russian sign-off, any case", "Текст\nс уважением!\nАнна", [["body", "Текст"], ["signature", "с уважением!\nАнна"]]],
      ["signature before a quote", "Hi\nSent from my iPhone\n> old", [["body", "Hi"], ["signature", "Sent from my iPhone"], ["quote", "> old"]]],
      ["only quotes", "> a\n> b", [["body", "> a\n> b"]]],
      ["line ends and blanks", "\r\n  Hi\r\nthere  \r\n", [["body", "Hi\nthere"]]],
      ["blank", "  \n ", []],
    ];
    const got = await inPage(
      page,
      (mail, list: string[]) => list.map((t) => (mail.splitMailText!(t as never) as { kind: string; text: string }[]).map((p) => [p.kind, p.text])),
      texts.map(([, t]) => t),
    );
    expect(Object.fromEntries(texts.map(([n], i) => [n, got[i]]))).toEqual(Object.fromEntries(texts.map(([n, , want]) => [n, want])));

    const addresses: [string, string[]][] = [
      ["see https://shop.example/a).", ["https://shop.example/a"]],
      ["(see https://shop.example/a_(b))", ["https://shop.example/a_(b)"]],
      ["[https://shop.example/x]", ["https://shop.example/x"]],
      ["{https://shop.example/y}!?", ["https://shop.example/y"]],
      ["go to http://shop.example:8080/p?q=1#f, then", ["http://shop.example:8080/p?q=1#f"]],
      ['"https://shop.example/q" and <https://shop.example/r>', ["https://shop.example/q", "https://shop.example/r"]],
      ["https://user:pw@shop.example/ and https:// and http://[bad", []],
      ["no address here", []],
    ];
    const found = await inPage(
      page,
      (mail, list: string[]) => list.map((t) => (mail.textSegments!(t as never) as { text: string; url?: URL }[]).filter((s) => s.url).map((s) => s.text)),
      addresses.map(([t]) => t),
    );
    expect(found).toEqual(addresses.map(([, want]) => want));
    // Segments keep every character of the text.
    const joined = await inPage(page, (mail, t: string) => (mail.textSegments!(t as never) as { text: string }[]).map((s) => s.text).join(""), addresses[0]![0]);
    expect(joined).toBe(addresses[0]![0]);
  });

  test("image states, trusted entries, the download policy, file names and the zoom formula", async ({ page, fake }) => {
    await openHarness(page, fake);
    const got = await inPage(
      page,
      (mail) => ({
        states: [
          { shown_for: "requested", blocked: 0 },
          { shown_for: "trusted_sender", blocked: 3 },
          { shown_for: "own", blocked: 3, allowed: true },
          { blocked: 0, allowed: true },
          { blocked: 2, allowed: true },
          { blocked: 2, allowed: false },
          null,
        ].map((x) => mail.imageState!(x as never)),
        trusted: (
          [
            ["Anna@Shop.Example", [{ id: "1", kind: "address", value: "anna@shop.example" }]],
            ["anna@mail.shop.example", [{ id: "2", kind: "domain", value: "shop.example" }]],
            ["anna@shop.example", [{ id: "3", kind: "domain", value: "shop.example" }]],
            ["anna@badshop.example", [{ id: "4", kind: "domain", value: "shop.example" }]],
            ["bob@shop.example", [{ id: "5", kind: "address", value: "anna@shop.example" }]],
          ] as const
        ).map(([address, list]) => (mail.ownTrustedEntry!(list as never, address as never) as { id: string } | undefined)?.id ?? null),
        downloads: (
          [
            ["a.PDF", ["pdf"]],
            ["a.tar.gz", ["tar"]],
            ["a.tar.gz", ["gz"]],
            ["README", ["pdf"]],
            ["README", ["*"]],
            ["x.exe", undefined],
            ["x.exe", []],
            ["trailing.", ["pdf"]],
          ] as const
        ).map(([name, list]) => mail.downloadAllowed!(name as never, list as never)),
        names: ["report\u202Efdp.exe", "\u2066a\u2069.txt\u200F", "plain.pdf"].map((n) => mail.displayFileName!(n as never)),
        zoom: (
          [
            [0, 500, 0.8],
            [800, 0, 1],
            [500, 500, 1],
            [501, 500, 1],
            [1000, 500, 1],
            [4000, 500, 1],
            [600, 500, 1],
            [1500, 1000, 1],
            [1000, 999, 0.9],
          ] as const
        ).map(([w, c, z]) => mail.fitZoom!(w as never, c as never, z as never)),
        heights: [mail.frameHeight!(10 as never, 1 as never, 0 as never, 0 as never), mail.frameHeight!(300 as never, 0.5 as never, 8 as never, 8.2 as never)],
        sizes: [mail.imagePreviewSize!(4000 as never, 3000 as never), mail.imagePreviewSize!(100 as never, 50 as never), mail.imagePreviewSize!(10000 as never, 1 as never)],
        scales: [mail.pdfPageScale!(612 as never, 792 as never), mail.pdfPageScale!(200 as never, 200 as never)],
      }),
      null,
    );
    expect(got.states).toEqual(["requested", "trusted", "quiet", "quiet", "hidden", "forbidden", "quiet"]);
    expect(got.trusted).toEqual(["1", "2", "3", null, null]);
    expect(got.downloads).toEqual([true, false, true, false, true, true, false, false]);
    expect(got.names).toEqual(["reportfdp.exe", "a.txt", "plain.pdf"]);
    expect(got.zoom).toEqual([0.8, 1, 1, 1, 0.5, 0.5, 0.833, 0.666, 0.899]);
    expect(got.heights).toEqual([48, 167]);
    expect(got.sizes).toEqual([
      { width: 1600, height: 1200 },
      { width: 100, height: 50 },
      { width: 1600, height: 1 },
    ]);
    expect(got.scales).toEqual([Math.min(1.5, 1200 / 612, 1600 / 792), 1.5]);
  });

  test("composer conversions", async ({ page, fake }) => {
    await openHarness(page, fake);
    const got = await inPage(
      page,
      (mail) => ({
        clean: [
          '<p style="color:red;position:absolute" onclick="x()">Hi <script>bad()</script><b>there</b></p>',
          '<img src="data:image/png;base64,AAAA" alt="pasted"><img src="HTTPS://pics.example/a.png" data-x="1" class="c">',
          '<span data-corvane-image="https://pics.example/logo.png" alt="Logo" width="40" contenteditable="false" role="img">Logo</span>',
          '<span data-corvane-image="javascript:alert(1)">bad</span><p>kept</p>',
          '<iframe src="https://x.example"></iframe><form><input></form>',
          '<a href="https://shop.example" target="_blank">shop</a><table><tbody><tr><td colspan="2">c</td></tr></tbody></table>',
        ].map((h) => mail.cleanComposerHtml!(h as never)),
        placeholders: [
          '<span data-corvane-image="http://pics.example/a.png" alt="A" title="T" height="5">A</span>',
          '<span data-corvane-image="cid:x" alt="A">A</span>after',
        ].map((h) => mail.placeholdersToImages!(h as never)),
        editorForm: mail.imagesToEditorForm!('<p><img src="https://pics.example/a.png" alt="a"><img alt="none"></p>' as never),
        prepared: mail.prepareForEditor!('<img src="https://pics.example/a.png" onerror="x()"><img src="data:image/gif;base64,R0">' as never),
        plain: [
          '<p>Hello&nbsp;there</p><p>See <a href="https://shop.example">our shop</a> and <a href="https://x.example">https://x.example</a></p>',
          "<div>a<br>b</div><ul><li>one</li><li>two</li></ul><h1>T</h1>",
          '<p><img src="https://p.example/a.png" alt="[logo]"> text</p><table><tbody><tr><td>x</td></tr><tr><td>y</td></tr></tbody></table>',
          "<p></p><p></p><p>end</p>",
        ].map((h) => mail.htmlToPlainText!(h as never)),
        html: [mail.textToHtml!('a < b & "c"\r\nit\'s\n\nend' as never), mail.textToHtml!("" as never)],
        escaped: mail.escapeHtml!(`<a href="x">'&'</a>` as never),
      }),
      null,
    );
    expect(got.clean).toEqual([
      '<p style="color: red;">Hi <b>there</b></p>'.replace(' style="color: red;"', ' style="color:red"'),
      '<img alt="pasted"><img src="HTTPS://pics.example/a.png">',
      '<img src="https://pics.example/logo.png" alt="Logo" width="40">',
      "<p>kept</p>",
      "",
      '<a href="https://shop.example">shop</a><table><tbody><tr><td colspan="2">c</td></tr></tbody></table>',
    ]);
    expect(got.placeholders).toEqual(['<img src="http://pics.example/a.png" alt="A" title="T" height="5">', "after"]);
    expect(got.editorForm).toBe('<p><img alt="a" data-corvane-image-src="https://pics.example/a.png"><img alt="none"></p>');
    expect(got.prepared).toBe('<img data-corvane-image-src="https://pics.example/a.png"><img>');
    expect(got.plain).toEqual([
      "Hello there\n\nSee our shop (https://shop.example) and https://x.example",
      "a\nb\n\none\n\ntwo\n\nT",
      "[logo] text\n\nx\n\ny",
      "end",
    ]);
    expect(got.html).toEqual(["<p>a &lt; b &amp; &quot;c&quot;</p><p>it&#39;s</p><p></p><p>end</p>", "<p></p>"]);
    expect(got.escaped).toBe("&lt;a href=&quot;x&quot;&gt;&#39;&amp;&#39;&lt;/a&gt;");
  });
});

describe("the message view against the fake server", () => {
  test("hostile mail: the frame is sandboxed under its own policy, runs no script and fetches nothing outside", async ({ page, fake, control, outside }) => {
    await openHarness(page, fake, "hostile");
    const frame = page.locator('iframe[title="Message HTML content"]');
    await frameOf(page).locator("#hello").waitFor();
    expect(await frame.getAttribute("sandbox")).toBe("allow-same-origin");
    expect(await frame.getAttribute("referrerpolicy")).toBe("no-referrer");
    const head = await frame.evaluate((f: HTMLIFrameElement) => {
      const doc = f.contentDocument!;
      const first = doc.head.firstElementChild!;
      return { name: first.getAttribute("http-equiv"), content: first.getAttribute("content"), links: doc.querySelectorAll("link").length };
    });
    expect(head).toEqual({ name: "Content-Security-Policy", content: POLICY, links: 1 });
    // Links that fail the test do nothing when clicked, and the frame stays where it is.
    for (const id of ["#js-link", "#data-link", "#file-link"]) await frameOf(page).locator(id).click();
    expect(await frame.evaluate((f: HTMLIFrameElement) => f.contentWindow!.location.href)).toBe("about:srcdoc");
    expect(await opened(page)).toEqual([]);
    expect(await page.evaluate(() => (window as unknown as { __mailScriptRan?: string }).__mailScriptRan)).toBeUndefined();
    // Every request went to the fake server: none to another host, none for the fixture's addresses.
    expect(outside).toEqual([]);
    const log = await requests(control, "/");
    expect(log.filter((r) => /outside|tracker|\.swf|font\.woff|link\.css|import\.css/.test(r.path))).toEqual([]);
    await expectAccessible(page);
  });

  test("links: a deceptive one asks first, a safe one and mailto open at once; received copies", async ({ page, fake, control, outside }) => {
    await openHarness(page, fake, "links");
    const frame = frameOf(page);
    await frame.locator("#deceptive").click();
    const dialog = page.getByRole("dialog", { name: "This link leads to another site" });
    await dialog.waitFor();
    expect(await dialog.textContent()).toContain("The email shows: www.bank.example");
    expect(await dialog.textContent()).toContain("It actually goes to: evil.example");
    await dialog.getByRole("button", { name: "Don’t open" }).click();
    await dialog.waitFor({ state: "detached" });
    expect(await opened(page)).toEqual([]);
    await frame.locator("#deceptive").click();
    await page.keyboard.press("Escape");
    await dialog.waitFor({ state: "detached" });
    expect(await opened(page)).toEqual([]);
    await frame.locator("#deceptive").click();
    await dialog.getByRole("button", { name: "Open anyway" }).click();
    await page.waitForFunction(() => (window as unknown as { __opened: string[] }).__opened.length === 1);
    await frame.locator("#safe").click();
    await frame.locator("#mail").click();
    await page.waitForFunction(() => (window as unknown as { __opened: string[] }).__opened.length === 3);
    expect(await opened(page)).toEqual(["https://evil.example/pay", "https://news.shop.example/offer", "mailto:help@shop.example"]);
    // An inline picture shows (as an object address: the frame has the page's image policy too).
    await page.waitForFunction(() => {
      const doc = document.querySelector<HTMLIFrameElement>('iframe[title="Message HTML content"]')?.contentDocument;
      const img = doc?.querySelector<HTMLImageElement>("#inline-picture");
      return img?.complete === true && img.naturalWidth === 4 && img.src.startsWith("blob:");
    });
    // The quote is folded.
    expect(await frame.locator("details.mail-fold > summary").textContent()).toBe("Show quoted text");

    // Two received copies: the select lists both, a choice refetches with its id.
    await frame.getByText("Received by support@northwind.test").waitFor();
    await page.getByRole("combobox", { name: "Received copy" }).click();
    await page.getByRole("option", { name: /^sales@northwind\.test · / }).click();
    await frame.getByText("Received by sales@northwind.test").waitFor();
    const log = await requests(control, `/api/v1/tickets/${MAIL_FIXTURE_TICKET}/messages/links/content`);
    expect(log.map((r) => new URLSearchParams(r.query).get("delivery_id"))).toContain("copy-2");
    expect(outside).toEqual([]);
  });

  test("the image bar: show once, hide, trust the sender and stop trusting", async ({ page, fake, control, outside }) => {
    await openHarness(page, fake, "images");
    const bar = page.locator('[data-slot="image-bar"]');
    await bar.getByText("2 external images hidden").waitFor();
    expect(await frameOf(page).locator("img").count()).toBe(0);
    await expectAccessible(page);
    await bar.getByRole("button", { name: "Show images" }).click();
    await bar.getByText("Images shown", { exact: true }).waitFor();
    await frameOf(page).locator('img[alt="banner"]').waitFor();
    await page.waitForFunction(() => {
      const doc = document.querySelector<HTMLIFrameElement>('iframe[title="Message HTML content"]')?.contentDocument;
      const imgs = Array.from(doc?.querySelectorAll("img") ?? []);
      return imgs.length === 2 && imgs.every((i) => i.complete && i.naturalWidth === 4);
    });
    await bar.getByRole("button", { name: "Hide" }).click();
    await bar.getByText("2 external images hidden").waitFor();

    await bar.getByRole("button", { name: "More image options" }).click();
    await page.getByRole("menuitem", { name: "Always from news@letters.example" }).click();
    await page.getByText("Images from this sender will now be shown right away.").first().waitFor();
    await bar.getByText("Images shown: trusted sender").waitFor();
    await bar.getByRole("button", { name: "Stop trusting news@letters.example" }).click();
    await bar.getByText("2 external images hidden").waitFor();
    const log = await requests(control, "/api/v1/me/trusted-senders");
    expect(log.filter((r) => r.method !== "GET").map((r) => [r.method, r.status, r.method === "POST" ? JSON.parse(r.body) : null])).toEqual([
      ["POST", 201, { kind: "address", value: "news@letters.example" }],
      ["DELETE", 204, null],
    ]);
    expect(outside).toEqual([]);
  });

  test("a message without HTML switches to Text by itself, with folded parts and address disclosures", async ({ page, fake }) => {
    await openHarness(page, fake, "plain");
    const tab = (name: string) => page.getByRole("tab", { name });
    await page.waitForFunction(() => document.querySelector('[role="tab"][aria-selected="true"]')?.textContent === "Text");
    await page.getByText("Show quoted text").waitFor();
    await page.getByText("Show signature").waitFor();
    const summary = page.locator('[data-slot="mail-address"] > summary');
    expect(await summary.textContent()).toBe("https://shop.example/orders/4711?ref=mail");
    await summary.click();
    expect(await page.getByRole("textbox", { name: "Full link address" }).inputValue()).toBe("https://shop.example/orders/4711?ref=mail");
    // Picked by the user, HTML stays HTML.
    await tab("HTML").click();
    await page.getByText("This message has no HTML part. Switch to Text.").waitFor();
    await tab("Source").click();
    await page.getByText(/^Original MIME · /).waitFor();
    expect(await page.getByRole("textbox", { name: "Original message MIME" }).inputValue()).toContain("Content-Type: text/plain");
    // Arrow keys move between the tabs with wrap-around.
    await page.keyboard.press("ArrowRight");
    expect(await page.evaluate(() => document.activeElement?.textContent)).toBe("Text");
    await expectAccessible(page);
  });

  test("encrypted mail says so in the HTML view", async ({ page, fake }) => {
    await openHarness(page, fake, "encrypted");
    await page.getByText("This message is encrypted. Decryption is not supported.").waitFor();
  });

  test("attachments: the scan is polled to clean, PDF pages, image preview, download and refusals", async ({ page, fake, outside }) => {
    await openHarness(page, fake, "files");
    await page.getByRole("tab", { name: "Attachments (4)" }).click();
    const list = page.getByRole("list", { name: "Message attachments" });
    const open = list.getByRole("button", { name: "Open invoice.pdf" });
    await list.getByText("Antivirus scan pending").waitFor();
    expect(await open.isDisabled()).toBe(true);
    // The list is asked again until the scan is done (every 5 s), then the buttons open.
    await list.getByText("Antivirus scan pending").waitFor({ state: "detached", timeout: 30_000 });
    await page.waitForFunction(() => !document.querySelector<HTMLButtonElement>('button[aria-label="Open invoice.pdf"]')?.disabled);
    expect(await list.getByText("Blocked by antivirus").count()).toBe(1);
    expect(await list.getByRole("button", { name: "Download tool.exe" }).isDisabled()).toBe(true);
    // A right-to-left override cannot turn the name around.
    await list.getByText("reportfdp.exe").waitFor();

    await open.click();
    const preview = page.getByRole("dialog", { name: "Preview: invoice.pdf" });
    await preview.getByText("Page 1 of 2").waitFor();
    await preview.getByRole("img", { name: "PDF page 1" }).waitFor();
    expect(await preview.getByRole("button", { name: "Previous" }).isDisabled()).toBe(true);
    await preview.getByRole("button", { name: "Next" }).click();
    await preview.getByText("Page 2 of 2").waitFor();
    expect(await preview.getByRole("button", { name: "Next" }).isDisabled()).toBe(true);
    await page.waitForFunction(() => {
      const canvas = document.querySelector<HTMLCanvasElement>('canvas[aria-label="PDF page 2"]');
      if (!canvas || canvas.width === 0) return false;
      const data = canvas.getContext("2d")!.getImageData(0, 0, canvas.width, canvas.height).data;
      for (let i = 0; i < data.length; i += 4) if (data[i + 3]! > 0 && data[i]! < 128) return true;
      return false;
    });
    await expectAccessible(page);
    await page.keyboard.press("Escape");
    await preview.waitFor({ state: "detached" });
    await page.waitForFunction(() => document.activeElement?.getAttribute("aria-label") === "Open invoice.pdf");

    await list.getByRole("button", { name: "Open photo.png" }).click();
    const photo = page.getByRole("dialog", { name: "Preview: photo.png" });
    await page.waitForFunction(() => (document.querySelector("dialog canvas") as HTMLCanvasElement | null)?.width === 4);
    await photo.getByRole("button", { name: "Close preview" }).click();
    await photo.waitFor({ state: "detached" });

    const [download] = await Promise.all([page.waitForEvent("download"), list.getByRole("button", { name: "Download photo.png" }).click()]);
    expect(download.suggestedFilename()).toBe("photo.png");
    expect(outside).toEqual([]);
  });
});
