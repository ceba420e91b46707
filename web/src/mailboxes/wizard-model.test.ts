import {
  bannerOf,
  canConnect,
  checkLines,
  connectionRequest,
  helpLinkOf,
  initialLogin,
  type Discovery,
} from "./wizard-model";

const discovery = (over: Partial<Discovery> = {}): Discovery => ({
  found: true,
  provider: "Example Mail",
  protocol: "imap",
  imap: { host: "imap.example.com", port: 993 },
  smtp: { host: "smtp.example.com", port: 587 },
  login: "password",
  help_url: null,
  source: "known",
  ...over,
});

describe("initialLogin", () => {
  it.each<[string, Partial<Discovery>, Record<string, unknown>]>([
    ["known servers", {}, { protocol: "imap", incomingHost: "imap.example.com", smtpHost: "smtp.example.com", smtpPort: 587, serversOpen: false }],
    ["POP3 only when said", { protocol: "pop3" }, { protocol: "pop3" }],
    ["an unknown protocol reads as IMAP", { protocol: "jmap" as never }, { protocol: "imap" }],
    ["no SMTP port given", { smtp: { host: "smtp.example.com", port: undefined as never } }, { smtpPort: 465 }],
    ["an unencrypted SMTP port becomes 465", { smtp: { host: "smtp.example.com", port: 25 } }, { smtpPort: 465 }],
    ["nothing found: empty servers, open at once", { found: false, imap: null, smtp: null }, { incomingHost: "", smtpHost: "", smtpPort: 465, serversOpen: true }],
  ])("%s", (_name, over, expected) => {
    const form = initialLogin("  Info@Example.com ", discovery(over));
    expect(form).toMatchObject({ username: "Info@Example.com", password: "", depth: 365, ...expected });
  });
});

describe("connectionRequest", () => {
  it("trims what is typed, keeps the password as it is and sends the ports of the choices", () => {
    const form = { ...initialLogin("info@example.com", discovery()), username: " info ", password: " secret ", incomingHost: " in.example.com ", smtpHost: " out.example.com " };
    expect(JSON.stringify(connectionRequest(" info@example.com ", form))).toBe(
      JSON.stringify({
        address: "info@example.com",
        username: "info",
        password: " secret ",
        protocol: "imap",
        imap: { host: "in.example.com", port: 993 },
        smtp: { host: "out.example.com", port: 587 },
        history: { history_days: 365, live_window_days: 30 },
      }),
    );
  });

  it.each([
    ["pop3", 995],
    ["imap", 993],
  ] as const)("%s reads on port %d", (protocol, port) => {
    const form = { ...initialLogin("a@b.c", discovery()), protocol, depth: null };
    expect(connectionRequest("a@b.c", form)).toMatchObject({ protocol, imap: { port }, history: { history_days: null } });
  });

  it("sends 465 for a port the page does not offer", () => {
    const form = { ...initialLogin("a@b.c", discovery()), smtpPort: 25 as never };
    expect(connectionRequest("a@b.c", form).smtp.port).toBe(465);
  });
});

describe("canConnect", () => {
  const ready = { ...initialLogin("a@b.c", discovery()), password: "pw" };
  it.each<[string, Partial<typeof ready>, Partial<Discovery>, boolean]>([
    ["everything given", {}, {}, true],
    ["no password", { password: "" }, {}, false],
    ["a blank incoming host", { incomingHost: "  " }, {}, false],
    ["a blank outgoing host", { smtpHost: "" }, {}, false],
    ["OAuth only", {}, { login: "oauth_only" }, false],
  ])("%s: %j", (_name, form, over, expected) => {
    expect(canConnect({ ...ready, ...form }, discovery(over))).toBe(expected);
  });
});

describe("helpLinkOf", () => {
  it.each([
    ["https://help.example.com/app-passwords", "https://help.example.com/app-passwords"],
    ["http://help.example.com/", "http://help.example.com/"],
    ["javascript:alert(1)", null],
    ["file:///etc/passwd", null],
    ["mailto:help@example.com", null],
    ["not a url", null],
    ["", null],
    [null, null],
  ])("%j opens %j", (url, expected) => {
    expect(helpLinkOf(url)).toBe(expected);
  });
});

describe("bannerOf", () => {
  it.each<[string, Partial<Discovery>, string, string, string | null]>([
    ["OAuth only", { login: "oauth_only", provider: "Microsoft" }, "mailboxes.found.oauthTitle", "mailboxes.found.oauthText", null],
    ["not found", { found: false }, "mailboxes.found.noneTitle", "mailboxes.found.noneText", null],
    ["a provider", {}, "mailboxes.found.provider", "mailboxes.found.source.known", null],
    ["no provider, DNS", { provider: null, source: "dns" }, "mailboxes.found.servers", "mailboxes.found.source.dns", null],
    ["no source", { source: null }, "mailboxes.found.provider", "mailboxes.found.source.known", null],
    ["app password with help", { login: "app_password", help_url: "https://help.example.com" }, "mailboxes.found.provider", "mailboxes.found.appPassword", "https://help.example.com/"],
    ["app password with a script address", { login: "app_password", help_url: "javascript:void 0" }, "mailboxes.found.provider", "mailboxes.found.appPassword", null],
  ])("%s", (_name, over, title, body, help) => {
    const banner = bannerOf(discovery(over));
    expect([banner.title.key, banner.body.key, banner.tone === "found" ? banner.helpUrl : null]).toEqual([title, body, help]);
  });
});

describe("checkLines", () => {
  it.each<[string, Parameters<typeof checkLines>[0], "imap" | "pop3", unknown[]]>([
    [
      "both work",
      { ok: true, imap: { ok: true, problem: null, said: null }, smtp: { ok: true, problem: null, said: null } },
      "imap",
      [
        { name: { key: "mailboxes.check.imap" }, ok: true, status: { key: "mailboxes.check.ok" }, said: null },
        { name: { key: "mailboxes.check.smtp" }, ok: true, status: { key: "mailboxes.check.ok" }, said: null },
      ],
    ],
    [
      "reading works, sending refused with the server's words",
      { ok: false, imap: { ok: true, problem: null, said: "ignored" }, smtp: { ok: false, problem: "login_refused", said: "535 5.7.8 Authentication failed" } },
      "pop3",
      [
        { name: { key: "mailboxes.check.pop3" }, ok: true, status: { key: "mailboxes.check.ok" }, said: null },
        { name: { key: "mailboxes.check.smtp" }, ok: false, status: { key: "mailboxes.problem.login_refused" }, said: "535 5.7.8 Authentication failed" },
      ],
    ],
    [
      "a failure without a named or with an unknown problem",
      { ok: false, imap: { ok: false, problem: null, said: "  " }, smtp: { ok: false, problem: "weird", said: null } },
      "imap",
      [
        { name: { key: "mailboxes.check.imap" }, ok: false, status: { key: "mailboxes.problem.protocol" }, said: null },
        { name: { key: "mailboxes.check.smtp" }, ok: false, status: { key: "mailboxes.problem.protocol" }, said: null },
      ],
    ],
  ])("%s", (_name, answer, protocol, lines) => {
    expect(checkLines(answer, protocol)).toEqual(lines);
  });
});
