import { act, screen, waitFor, within } from "@testing-library/react";
import { onTestFinished } from "vitest";
import userEvent from "@testing-library/user-event";
import { renderPage } from "@/test/render";
import { serve, type Script, type Server } from "@/test/server";
import { SignInFlow } from "./sign-in-flow";
import { englishTexts, problem } from "./test-utils";

const user = (email: string) => ({ id: "u1", name: "Ann", email, role: "agent" });
const record = (stage: string, csrf = `csrf-${stage}`) => ({ body: { csrf_token: csrf, stage, user: user("ann@northwind.test") } });

beforeAll(englishTexts);
afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  sessionStorage.clear();
  document.title = "";
});

function renderFlow(server: Server) {
  const onSignedIn = vi.fn();
  const page = renderPage(<SignInFlow onSignedIn={onSignedIn} />, { path: "/login" });
  return { ...page, onSignedIn, server };
}

async function signInWith(email: string, password: string) {
  const u = userEvent.setup();
  const field = await screen.findByLabelText("Email");
  if (email) await u.type(field, email);
  if (password) await u.type(screen.getByLabelText("Password"), password);
  await u.click(screen.getByRole("button", { name: "Sign in" }));
  return u;
}

describe("sign-in form", () => {
  it("an active answer signs in, keeps the token for later requests and caches the record", async () => {
    const server = serve({ "POST /auth/login": record("active", "tok-1"), "POST /auth/totp/setup": { body: {} } });
    const { onSignedIn, queryClient } = renderFlow(server);
    await signInWith("  ann@northwind.test ", " secret ");
    await waitFor(() => expect(onSignedIn).toHaveBeenCalledTimes(1));
    expect(server.sent("POST /auth/login")[0]!.body).toEqual({ email: "ann@northwind.test", password: " secret " });
    expect(queryClient.getQueryData(["/auth/session"])).toMatchObject({ stage: "active", csrf_token: "tok-1" });
    const { setUpTotp } = await import("@/public");
    await setUpTotp.fetch({});
    expect(server.sent("POST /auth/totp/setup")[0]!.headers.get("x-csrf-token")).toBe("tok-1");
  });

  it.each([
    ["an e-mail of spaces", "   ", "pw", ["Enter your email address."]],
    ["no password", "ann@northwind.test", "", ["Enter your password."]],
    ["nothing", "", "", ["Enter your email address.", "Enter your password."]],
  ])("%s sends nothing and names what is missing", async (_name, email, password, messages) => {
    const server = serve({ "POST /auth/login": record("active") });
    renderFlow(server);
    await signInWith(email, password);
    const shown = screen.getAllByRole("alert").map((alert) => alert.textContent);
    expect(shown).toEqual(messages);
    expect(server.requests.filter((request) => request.path === "/auth/login")).toHaveLength(0);
  });

  it.each([
    ["with Retry-After", problem(429, "too_many_attempts", { "retry-after": "61" }), "Too many sign-in attempts.", "You can try again in 2 minutes."],
    ["without Retry-After", problem(401, "invalid_credentials"), "Incorrect email or password.", null],
    ["no answer", new TypeError("Failed to fetch"), "The server is not responding. Check your connection and try again.", null],
  ])("a failure %s shows its text in place and keeps the typed values", async (_name, reply, title, retry) => {
    const server = serve({ "POST /auth/login": reply });
    const { onSignedIn } = renderFlow(server);
    await signInWith("ann@northwind.test", "wrong");
    const alert = await screen.findByRole("alert");
    expect(within(alert).getByText(title)).toBeInTheDocument();
    if (retry) expect(alert).toHaveTextContent(retry);
    else expect(alert.textContent).toBe(title);
    expect(screen.getByLabelText("Email")).toHaveValue("ann@northwind.test");
    expect(screen.getByLabelText("Password")).toHaveValue("wrong");
    expect(onSignedIn).not.toHaveBeenCalled();
  });

  it("shows the signed-out notice once, and not over an error", async () => {
    sessionStorage.setItem("corvane.signed-out", "1");
    const server = serve({ "POST /auth/login": problem(401, "invalid_credentials") });
    renderFlow(server);
    expect(await screen.findByRole("status")).toHaveTextContent("You have signed out of Brindlecast.");
    expect(sessionStorage.getItem("corvane.signed-out")).toBeNull();
    await signInWith("ann@northwind.test", "wrong");
    await screen.findByText("Incorrect email or password.");
    expect(screen.queryByText("You have signed out of Brindlecast.")).toBeNull();
  });

  it("names the site's company, titles the window after it and gives the title back", async () => {
    document.title = "Brindlecast";
    const company = { id: "c1", name: "Northwind", site_login_url: "https://login.corvane.test/" };
    const { unmount } = renderFlow(serve({ "GET /auth/company": { body: company } }));
    expect(await screen.findByText("Northwind")).toBeInTheDocument();
    expect(screen.getByRole("link", { name: "Another company" })).toHaveAttribute("href", "https://login.corvane.test/");
    expect(screen.getByText("No account yet? Ask your company's administrator to invite you.")).toBeInTheDocument();
    expect(screen.queryByRole("link", { name: "Register your company" })).toBeNull();
    await waitFor(() => expect(document.title).toBe("Northwind — Brindlecast"));
    unmount();
    expect(document.title).toBe("Brindlecast");
  });

  it("without a site company offers registration", async () => {
    renderFlow(serve({ "GET /auth/company": problem(404, "not_found") }));
    expect(await screen.findByRole("link", { name: "Register your company" })).toHaveAttribute("href", "/signup");
    expect(screen.getByRole("link", { name: "Forgot password?" })).toHaveAttribute("href", "/reset-password");
  });

  it("the password switch shows the typed text and reports its state", async () => {
    renderFlow(serve());
    const u = userEvent.setup();
    const password = await screen.findByLabelText("Password");
    expect(password).toHaveAttribute("type", "password");
    await u.click(screen.getByRole("button", { name: "Show password" }));
    expect(password).toHaveAttribute("type", "text");
    expect(screen.getByRole("button", { name: "Hide password" })).toHaveAttribute("aria-pressed", "true");
  });
});

describe("code step", () => {
  async function toChallenge(script: Script = {}) {
    const server = serve({ "POST /auth/login": record("totp_required", "half"), ...script });
    const flow = renderFlow(server);
    const u = await signInWith("ann@northwind.test", "pw");
    await screen.findByRole("heading", { name: "Verify sign-in" });
    return { ...flow, u };
  }

  it("shows who signs in; a pasted code keeps its six digits and signs in", async () => {
    const { server, onSignedIn, u } = await toChallenge({ "POST /auth/totp/verify": record("active", "full") });
    expect(screen.getByText("ann@northwind.test")).toBeInTheDocument();
    const code = screen.getByLabelText("Verification code");
    const verify = screen.getByRole("button", { name: "Verify" });
    await u.click(code);
    await u.paste("12345");
    expect(code).toHaveValue("12345");
    expect(verify).toBeDisabled();
    await u.clear(code);
    await u.paste("123 456");
    expect(code).toHaveValue("123456");
    expect(verify).toBeEnabled();
    await u.click(verify);
    await waitFor(() => expect(onSignedIn).toHaveBeenCalledTimes(1));
    const sent = server.sent("POST /auth/totp/verify")[0]!;
    expect(sent.body).toEqual({ code: "123456" });
    expect(sent.headers.get("x-csrf-token")).toBe("half");
  });

  it("recovery mode counts 16 characters after trimming; switching clears the value and the error", async () => {
    const { server, u } = await toChallenge({ "POST /auth/totp/verify": [problem(400, "invalid_code"), record("active")] });
    await u.type(screen.getByLabelText("Verification code"), "111111");
    await u.click(screen.getByRole("button", { name: "Verify" }));
    expect(await screen.findByText("The code did not work: it is wrong, expired or already used.")).toBeInTheDocument();
    await u.click(screen.getByRole("button", { name: "No access to your app? Use a recovery code" }));
    expect(screen.getByRole("heading", { name: "Sign in with a recovery code" })).toBeInTheDocument();
    expect(screen.queryByRole("alert")).toBeNull();
    const field = screen.getByLabelText("Recovery code");
    expect(field).toHaveValue("");
    expect(field).toHaveAccessibleDescription("Each code works once.");
    await u.type(field, "  abcd-efgh-ijklm ");
    expect(screen.getByRole("button", { name: "Verify" })).toBeDisabled();
    await u.type(field, "n");
    expect(screen.getByRole("button", { name: "Verify" })).toBeEnabled();
    await u.click(screen.getByRole("button", { name: "Verify" }));
    await waitFor(() => expect(server.sent("POST /auth/totp/verify")).toHaveLength(2));
    expect(server.sent("POST /auth/totp/verify")[1]!.body).toEqual({ code: "abcd-efgh-ijklm n" });
  });

  it("“Use another address” signs the half session out, forgets it and starts over empty", async () => {
    const { server, u, queryClient } = await toChallenge({ "POST /auth/logout": problem(500, "boom") });
    await u.click(screen.getByRole("button", { name: "Use another address" }));
    expect(await screen.findByRole("heading", { name: "Sign in to Brindlecast" })).toBeInTheDocument();
    expect(server.sent("POST /auth/logout")[0]!.headers.get("x-csrf-token")).toBe("half");
    expect(screen.getByLabelText("Email")).toHaveValue("");
    expect(queryClient.getQueryData(["/auth/session"])).toBeUndefined();
    await u.type(screen.getByLabelText("Email"), "bob@northwind.test");
    await u.type(screen.getByLabelText("Password"), "pw");
    await u.click(screen.getByRole("button", { name: "Sign in" }));
    await screen.findByRole("heading", { name: "Verify sign-in" });
    expect(server.sent("POST /auth/login")[1]!.headers.get("x-csrf-token")).toBeNull();
  });
});

describe("mandatory set-up", () => {
  const setUp = { body: { uri: "otpauth://totp/Brindlecast:ann?secret=JBSWY3DPEHPK3PXP&issuer=Brindlecast", secret: "JBSWY3DPEHPK3PXP" } };
  const codes = ["aaaa-1111", "bbbb-2222", "cccc-3333", "dddd-4444"];

  async function toSetUp(script: Script) {
    const server = serve({ "POST /auth/login": record("totp_setup_required", "setup"), ...script });
    const flow = renderFlow(server);
    const u = await signInWith("ann@northwind.test", "pw");
    await screen.findByRole("heading", { name: "Two-factor sign-in" });
    return { ...flow, u };
  }

  it("asks once, shows QR and key, enables, shows the codes and signs in with a fresh session", async () => {
    const { server, u, onSignedIn, queryClient } = await toSetUp({
      "POST /auth/totp/setup": setUp,
      "POST /auth/totp/enable": { body: { recovery_codes: codes } },
      "GET /auth/session": record("active", "fresh"),
    });
    expect(screen.getByText("Your role requires a second factor. Setting it up takes a minute.")).toBeInTheDocument();
    const qr = await screen.findByRole("img", { name: "QR code for the authenticator app" });
    expect(qr.tagName.toLowerCase()).toBe("svg");
    expect(qr.querySelector("path")!.getAttribute("d")).toMatch(/^M\d+ \d+h1v1h-1z/);
    expect(server.sent("POST /auth/totp/setup")).toHaveLength(1);
    expect(screen.getByText("JBSWY3DPEHPK3PXP")).toBeInTheDocument();

    const turnOn = screen.getByRole("button", { name: "Turn on" });
    await u.type(screen.getByLabelText("Verification code"), "65432");
    expect(turnOn).toBeDisabled();
    await u.type(screen.getByLabelText("Verification code"), "1x");
    expect(turnOn).toBeEnabled();
    await u.click(turnOn);

    expect(await screen.findByRole("heading", { name: "Recovery codes" })).toBeInTheDocument();
    expect(server.sent("POST /auth/totp/enable")[0]!.body).toEqual({ code: "654321" });
    const list = screen.getByRole("list", { name: "Recovery codes" });
    expect(within(list).getAllByRole("listitem").map((item) => item.textContent)).toEqual(codes);
    // Neither the secret nor the codes are kept by the query client.
    const kept = JSON.stringify([queryClient.getQueryCache().getAll().map((q) => q.state.data), queryClient.getMutationCache().getAll().map((m) => [m.state.data, m.state.variables])]);
    expect(kept).not.toContain("JBSWY3DPEHPK3PXP");
    expect(kept).not.toContain("aaaa-1111");

    const continueButton = screen.getByRole("button", { name: "Continue" });
    expect(continueButton).toBeDisabled();
    await u.click(screen.getByLabelText("I have stored my recovery codes in a safe place"));
    await u.click(continueButton);
    await waitFor(() => expect(onSignedIn).toHaveBeenCalledTimes(1));
    expect(queryClient.getQueryData(["/auth/session"])).toMatchObject({ stage: "active", csrf_token: "fresh" });
  });

  it("a failed set-up call can be tried again", async () => {
    const { server, u } = await toSetUp({ "POST /auth/totp/setup": [problem(503, "unavailable"), setUp] });
    expect(await screen.findByRole("alert")).toHaveTextContent("Something went wrong. Try again in a minute.");
    await u.click(screen.getByRole("button", { name: "Try again" }));
    expect(await screen.findByRole("img", { name: "QR code for the authenticator app" })).toBeInTheDocument();
    expect(server.sent("POST /auth/totp/setup")).toHaveLength(2);
  });

  it("a wrong first code shows its error under the step and keeps the QR code", async () => {
    const { u } = await toSetUp({ "POST /auth/totp/setup": setUp, "POST /auth/totp/enable": problem(400, "invalid_code") });
    await u.type(await screen.findByLabelText("Verification code"), "000000");
    await u.click(screen.getByRole("button", { name: "Turn on" }));
    expect(await screen.findByRole("alert")).toHaveTextContent("The code did not work");
    expect(screen.getByRole("img", { name: "QR code for the authenticator app" })).toBeInTheDocument();
  });
});

describe("recovery codes", () => {
  const codes = ["aaaa-1111", "bbbb-2222"];

  async function showCodes() {
    const { RecoveryCodes } = await import("./recovery-codes");
    const onContinue = vi.fn();
    renderPage(<RecoveryCodes codes={codes} onContinue={onContinue} />, { path: "/login" });
    await screen.findByRole("heading", { name: "Recovery codes" });
    return { onContinue, u: userEvent.setup() };
  }

  it("copies the codes by line and then says so", async () => {
    const { u } = await showCodes();
    const writeText = vi.fn().mockResolvedValue(undefined);
    Object.defineProperty(navigator, "clipboard", { value: { writeText }, configurable: true });
    await u.click(screen.getByRole("button", { name: "Copy" }));
    expect(writeText).toHaveBeenCalledWith("aaaa-1111\nbbbb-2222");
    expect(await screen.findByRole("button", { name: "Copied" })).toBeInTheDocument();
  });

  it("a refused clipboard write does not say “Copied”", async () => {
    const { u } = await showCodes();
    const writeText = vi.fn().mockRejectedValue(new DOMException("denied", "NotAllowedError"));
    Object.defineProperty(navigator, "clipboard", { value: { writeText }, configurable: true });
    await u.click(screen.getByRole("button", { name: "Copy" }));
    await act(async () => {});
    expect(writeText).toHaveBeenCalled();
    expect(screen.queryByRole("button", { name: "Copied" })).toBeNull();
    expect(screen.getByRole("button", { name: "Copy" })).toBeInTheDocument();
  });

  it("downloads a text file of the codes with a final line feed", async () => {
    const { u } = await showCodes();
    let saved: Blob | undefined;
    const createObjectURL = vi.fn((blob: Blob) => {
      saved = blob;
      return "blob:codes";
    });
    const { createObjectURL: keptCreate, revokeObjectURL: keptRevoke } = URL;
    onTestFinished(() => {
      Object.assign(URL, { createObjectURL: keptCreate, revokeObjectURL: keptRevoke });
    });
    Object.assign(URL, { createObjectURL, revokeObjectURL: vi.fn() });
    const click = vi.spyOn(HTMLAnchorElement.prototype, "click").mockImplementation(function (this: HTMLAnchorElement) {
      expect(this.download).toBe("corvane-recovery-codes.txt");
      expect(this.href).toBe("blob:codes");
    });
    await u.click(screen.getByRole("button", { name: "Download" }));
    expect(click).toHaveBeenCalledTimes(1);
    expect(await saved!.text()).toBe("aaaa-1111\nbbbb-2222\n");
  });
});
