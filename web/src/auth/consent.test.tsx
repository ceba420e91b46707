import { screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { renderPage } from "@/test/render";
import { serve, type Script } from "@/test/server";
import { ConsentPage } from "./consent-page";
import { englishTexts, problem } from "./test-utils";

beforeAll(englishTexts);
afterEach(() => vi.unstubAllGlobals());

const active = { body: { csrf_token: "tok", stage: "active", user: { id: "u1", name: "Ann", email: "ann@northwind.test", role: "agent" } } };
const signedOut = problem(401, "unauthenticated");

function query(fields: Record<string, string>): string {
  return `?${new URLSearchParams(fields).toString()}`;
}

const desktop = {
  client_id: "corvane-desktop",
  redirect_uri: "http://127.0.0.1:53121/callback",
  code_challenge: "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM",
  code_challenge_method: "S256",
  state: "a&b=c",
};
const mobile = { ...desktop, client_id: "corvane-mobile", redirect_uri: "https://app.corvane.test/oauth/mobile/callback" };

function show(search: string, script: Script) {
  const server = serve(script);
  const leave = vi.fn();
  const page = renderPage(<ConsentPage search={search} leave={leave} />, { path: `/oauth/consent${search}` });
  return { ...page, server, leave, u: userEvent.setup() };
}

describe("consent page", () => {
  it("waits for the session, then names the desktop app, the device and the person", async () => {
    let answer!: () => void;
    const pending = new Promise<void>((done) => (answer = done));
    show(query({ ...desktop, device_label: "Ann’s laptop" }), {
      "GET /auth/session": async () => {
        await pending;
        return active;
      },
    });
    await waitFor(() => expect(document.querySelector('[data-slot="spinner"]')).not.toBeNull());
    answer();
    expect(await screen.findByRole("heading", { name: "Sign in to Brindlecast Desktop" })).toBeInTheDocument();
    expect(screen.getByText("The app on this computer is asking for access to your account.")).toBeInTheDocument();
    expect(screen.getByText("Brindlecast Desktop")).toBeInTheDocument();
    expect(screen.getByText("Ann’s laptop")).toBeInTheDocument();
    expect(screen.getByText("ann@northwind.test")).toBeInTheDocument();
    expect(screen.getByText("You can revoke access at any time in the list of active sessions.")).toBeInTheDocument();
  });

  it("Allow sends the request as received and follows the server's address", async () => {
    const { server, leave, u } = show(query({ ...desktop, state: "12345", device_label: "" }), {
      "GET /auth/session": active,
      "POST /oauth/authorize": { body: { redirect_to: "http://127.0.0.1:53121/callback?code=c0de&state=12345" } },
    });
    expect(await screen.findByText("Unnamed device")).toBeInTheDocument();
    await u.click(screen.getByRole("button", { name: "Allow" }));
    await waitFor(() => expect(leave).toHaveBeenCalledWith("http://127.0.0.1:53121/callback?code=c0de&state=12345"));
    const sent = server.sent("POST /oauth/authorize");
    expect(sent).toHaveLength(1);
    expect(sent[0]!.body).toEqual({ ...desktop, state: "12345" });
    expect(sent[0]!.headers.get("x-csrf-token")).toBe("tok");
  });

  it.each([
    ["a refusal", problem(403, "csrf_failed"), "Your session has expired. Please sign in again."],
    ["an address that is not http", { body: { redirect_to: "javascript:alert(1)" } }, "Something went wrong. Try again in a minute."],
  ])("%s shows an error above the buttons and Allow can be tried again", async (_name, reply, text) => {
    const { server, leave, u } = show(query(desktop), { "GET /auth/session": active, "POST /oauth/authorize": reply });
    await u.click(await screen.findByRole("button", { name: "Allow" }));
    expect(await screen.findByRole("alert")).toHaveTextContent(text);
    expect(screen.getByRole("button", { name: "Deny" })).toBeEnabled();
    await u.click(screen.getByRole("button", { name: "Allow" }));
    await waitFor(() => expect(server.sent("POST /oauth/authorize")).toHaveLength(2));
    expect(leave).not.toHaveBeenCalled();
  });

  it("Deny on the desktop goes back to the app with the state encoded and asks the server nothing", async () => {
    const { server, leave, u } = show(query(desktop), { "GET /auth/session": active });
    await u.click(await screen.findByRole("button", { name: "Deny" }));
    expect(leave).toHaveBeenCalledWith("http://127.0.0.1:53121/callback?error=access_denied&state=a%26b%3Dc");
    expect(server.sent("POST /oauth/authorize")).toHaveLength(0);
  });

  it("Deny for the phone sends nothing, goes nowhere and says it was cancelled", async () => {
    const { server, leave, u } = show(query(mobile), { "GET /auth/session": active });
    expect(await screen.findByRole("heading", { name: "Sign in to the Brindlecast app" })).toBeInTheDocument();
    expect(screen.getByText("Brindlecast for phone")).toBeInTheDocument();
    await u.click(screen.getByRole("button", { name: "Deny" }));
    expect(screen.getByRole("heading", { name: "Sign-in cancelled" })).toBeInTheDocument();
    expect(screen.getByRole("status")).toHaveTextContent("Access was not granted. Close this window and return to the app.");
    expect(leave).not.toHaveBeenCalled();
    expect(server.sent("POST /oauth/authorize")).toHaveLength(0);
  });

  it.each([
    ["the name localhost", { ...desktop, redirect_uri: "http://localhost:53121/callback" }],
    ["the phone client with a loopback address", { ...mobile, redirect_uri: desktop.redirect_uri }],
    ["an unknown client", { ...desktop, client_id: "someone-else" }],
    ["no fields at all", {}],
  ])("an invalid link (%s) offers nothing and sends nothing", async (_name, fields) => {
    const { server } = show(query(fields), { "GET /auth/session": active });
    expect(await screen.findByRole("heading", { name: "Invalid link" })).toBeInTheDocument();
    expect(screen.getByRole("alert")).toHaveTextContent("This sign-in request did not come from a Brindlecast app.");
    expect(screen.queryByRole("button", { name: "Allow" })).toBeNull();
    // Strict mode may ask for the session twice; nothing else goes out.
    expect(server.requests.filter((request) => request.path !== "/auth/session")).toEqual([]);
  });

  it("signs in first when nobody is, then asks", async () => {
    let signedIn = false;
    const { server, u } = show(query(desktop), {
      "GET /auth/session": () => (signedIn ? active : signedOut),
      "POST /auth/login": () => {
        signedIn = true;
        return active;
      },
    });
    await u.type(await screen.findByLabelText("Email"), "ann@northwind.test");
    await u.type(screen.getByLabelText("Password"), "pw");
    await u.click(screen.getByRole("button", { name: "Sign in" }));
    expect(await screen.findByRole("heading", { name: "Sign in to Brindlecast Desktop" })).toBeInTheDocument();
    // The session is asked again after signing in, not taken from the sign-in answer alone.
    const asked = server.requests.map((request) => request.path);
    expect(asked.lastIndexOf("/auth/session")).toBeGreaterThan(asked.indexOf("/auth/login"));
  });
});
