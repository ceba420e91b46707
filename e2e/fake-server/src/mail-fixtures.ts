// Fixture mail of the message view: one ticket of its own (not in any list) whose messages show
// each case the view handles, hostile HTML first. Shared by the fake server's mail routes and the
// browser pages that show these messages, so this module imports nothing of Node.

export const MAIL_FIXTURE_TICKET = "mail-fixtures";

/** An outside host that no request may ever reach. */
export const OUTSIDE = "http://outside.example";

export interface FixtureMessage {
  id: string;
  direction: "in" | "out";
  sender: string;
  sender_check: "verified" | "unverified" | "unknown";
  sender_verified: boolean;
  body_text: string;
  body_html: string | null;
  is_encrypted?: boolean;
  /** External images the server withholds until they are released. */
  blocked_images?: number;
  images_allowed?: boolean;
  deliveries?: { id: string; mailbox: string; received_at: string }[];
  attachments?: FixtureAttachment[];
}

export interface FixtureAttachment {
  id: string;
  filename: string;
  content_type: string;
  kind: "pdf" | "png" | "text";
  /** The scan stays "pending" for this many listings, then turns "clean". */
  pending_listings?: number;
  scan?: "clean" | "infected" | "unscannable";
  is_inline?: boolean;
}

/** Every way a mail could try to run code or reach an outside host, each in its own element. */
export const HOSTILE_HTML = `<!doctype html><html><head>
<meta http-equiv="refresh" content="0;url=${OUTSIDE}/refresh">
<base href="${OUTSIDE}/base/">
<link rel="stylesheet" href="${OUTSIDE}/link.css">
<link rel="prefetch" href="${OUTSIDE}/prefetch">
<style>@import url("${OUTSIDE}/import.css");
@font-face{font-family:x;src:url("${OUTSIDE}/font.woff")}
body{background:url("${OUTSIDE}/body-bg.png")}
.hostile-bg{background-image:url("${OUTSIDE}/class-bg.png");color:#123456}
p::after{content:url("${OUTSIDE}/after.png")}</style>
<script>parent.__mailScriptRan = "head script";</script>
</head><body class="mail-body" background="${OUTSIDE}/body-attr.png" onload="parent.__mailScriptRan='body onload'">
<p id="hello">Hello from the hostile fixture</p>
<script>parent.__mailScriptRan = "body script";</script>
<img src="${OUTSIDE}/tracker.gif" width="1" height="1" onerror="parent.__mailScriptRan='img onerror'">
<img srcset="${OUTSIDE}/srcset.png 1x" alt="set of sources">
<picture><source srcset="${OUTSIDE}/picture.png"><img src="${OUTSIDE}/picture-img.png" alt="picture"></picture>
<table background="${OUTSIDE}/table-bg.png"><tr><td background="${OUTSIDE}/td-bg.png">cell</td></tr></table>
<div style="background:url('${OUTSIDE}/inline-bg.png');position:fixed;top:0;left:0;color:red" class="hostile-bg">styled</div>
<iframe src="${OUTSIDE}/iframe"></iframe>
<iframe srcdoc="<script>parent.parent.__mailScriptRan='srcdoc'</script>"></iframe>
<object data="${OUTSIDE}/object.swf"></object>
<embed src="${OUTSIDE}/embed.swf">
<video poster="${OUTSIDE}/poster.png" src="${OUTSIDE}/video.mp4"></video>
<audio src="${OUTSIDE}/audio.mp3" autoplay></audio>
<form action="${OUTSIDE}/form"><input type="image" src="${OUTSIDE}/input.png"><button formaction="${OUTSIDE}/formaction">go</button></form>
<svg><image href="${OUTSIDE}/svg-image.png"></image><script>parent.__mailScriptRan='svg script'</script></svg>
<svg onload="parent.__mailScriptRan='svg onload'"></svg>
<math><mtext><table><mglyph><style><img src="${OUTSIDE}/mxss.png" onerror="parent.__mailScriptRan='mxss'"></style></mglyph></table></mtext></math>
<details open ontoggle="parent.__mailScriptRan='ontoggle'"><summary>details</summary></details>
<a href="javascript:parent.__mailScriptRan='javascript link'" id="js-link">javascript link</a>
<a href="data:text/html,<script>alert(1)</script>" id="data-link">data link</a>
<a href="file:///etc/passwd" id="file-link">file link</a>
<a href="${OUTSIDE}/ping" ping="${OUTSIDE}/ping-beacon" target="_blank" id="ping-link">ping link</a>
<area href="${OUTSIDE}/area">
<img src="x" name="cookie" id="getElementById">
<form name="body"></form>
<track src="${OUTSIDE}/track.vtt">
<p style="behavior:url(${OUTSIDE}/htc);color:green">Regards</p>
</body></html>`;

/** Links for the look-alike check: a deceptive one and a safe one. */
export const LINKS_HTML = `<p>Please pay at <a id="deceptive" href="https://evil.example/pay">www.bank.example</a>.</p>
<p>Our site: <a id="safe" href="https://news.shop.example/offer">www.shop.example</a></p>
<p>Write to <a id="mail" href="mailto:help@shop.example">help@shop.example</a></p>
<p><img id="inline-picture" alt="inline picture" src="data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAQAAAACCAIAAADwyuo0AAAAG0lEQVR4nGM4oRF1QiNKBIwYTmjcOaFxRwSMAHXWCYn4xt9zAAAAAElFTkSuQmCC"></p>
<blockquote type="cite">An older message</blockquote>`;

const IMAGES_HTML = (pictures: string) =>
  `<p>Our newsletter</p><p><img alt="banner" src="${pictures}/banner.png" width="40" height="20"></p><p><img alt="logo" src="${pictures}/logo.png"></p>`;

/** The HTML of the images fixture: withheld pictures are gone, released ones point at the server's mail pictures. */
export function imagesHtml(origin: string | null): string {
  return origin === null ? "<p>Our newsletter</p><p></p><p></p>" : IMAGES_HTML(`${origin}/api/v1/mail-images`);
}

export const FIXTURE_MESSAGES: FixtureMessage[] = [
  {
    id: "hostile",
    direction: "in",
    sender: "attacker@outside.example",
    sender_check: "unverified",
    sender_verified: false,
    body_text: "Hello from the hostile fixture",
    body_html: HOSTILE_HTML,
  },
  {
    id: "links",
    direction: "in",
    sender: "support@shop.example",
    sender_check: "verified",
    sender_verified: true,
    body_text: "Please pay at www.bank.example.",
    body_html: LINKS_HTML,
    deliveries: [
      { id: "copy-1", mailbox: "support@northwind.test", received_at: "2026-03-02T09:15:00Z" },
      { id: "copy-2", mailbox: "sales@northwind.test", received_at: "2026-03-02T09:16:00Z" },
    ],
  },
  {
    id: "images",
    direction: "in",
    sender: "news@letters.example",
    sender_check: "verified",
    sender_verified: true,
    body_text: "Our newsletter",
    body_html: "(images)",
    blocked_images: 2,
    images_allowed: true,
  },
  {
    id: "plain",
    direction: "in",
    sender: "customer@client.example",
    sender_check: "verified",
    sender_verified: true,
    body_text:
      "Hello,\n\nmy order has not arrived, see https://shop.example/orders/4711?ref=mail).\n\nAm Montag schrieb Support:\n\n> Your order is on its way.\n> Tracking follows.\n\nBest regards,\nAnna Example",
    body_html: null,
  },
  {
    id: "encrypted",
    direction: "in",
    sender: "secret@client.example",
    sender_check: "verified",
    sender_verified: true,
    body_text: "",
    body_html: null,
    is_encrypted: true,
  },
  {
    id: "files",
    direction: "in",
    sender: "customer@client.example",
    sender_check: "verified",
    sender_verified: true,
    body_text: "Invoice attached.",
    body_html: "<p>Invoice attached.</p>",
    attachments: [
      { id: "invoice", filename: "invoice.pdf", content_type: "application/pdf", kind: "pdf", pending_listings: 1 },
      { id: "photo", filename: "photo.png", content_type: "image/png", kind: "png", scan: "clean", is_inline: true },
      { id: "virus", filename: "tool.exe", content_type: "application/octet-stream", kind: "text", scan: "infected" },
      { id: "trick", filename: "report\u202Efdp.exe", content_type: "application/octet-stream", kind: "text", scan: "clean" },
    ],
  },
];

/** The summary a ticket's card gives of a fixture message (what the message view takes). */
export function fixtureSummary(message: FixtureMessage) {
  return {
    id: message.id,
    direction: message.direction,
    has_attachments: (message.attachments ?? []).length > 0,
    sender_check: message.sender_check,
    body_text: message.body_text,
  };
}
