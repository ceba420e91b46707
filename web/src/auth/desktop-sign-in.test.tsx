import { act, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import type { BrowserSignIn } from "@/desktop";
import { ShellError } from "@/desktop";
import { renderPage } from "@/test/render";
import { serve } from "@/test/server";
import { DesktopSignIn } from "./desktop-sign-in";
import { englishTexts } from "./test-utils";

beforeAll(englishTexts);
afterEach(() => vi.unstubAllGlobals());

interface Deferred<T> {
  promise: Promise<T>;
  resolve: (value: T) => void;
  reject: (reason: unknown) => void;
}

function deferred<T>(): Deferred<T> {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((yes, no) => {
    resolve = yes;
    reject = no;
  });
  return { promise, resolve, reject };
}

function bridgeOf(parts: Partial<BrowserSignIn> = {}): BrowserSignIn & { [K in keyof BrowserSignIn]: ReturnType<typeof vi.fn> } {
  return {
    storedServer: vi.fn(async () => null),
    signIn: vi.fn(async () => {}),
    signOut: vi.fn(async () => {}),
    ...parts,
  } as never;
}

function show(bridge: BrowserSignIn) {
  serve();
  const onSignedIn = vi.fn();
  const page = renderPage(<DesktopSignIn bridge={bridge} onSignedIn={onSignedIn} />, { path: "/login" });
  return { ...page, onSignedIn, u: userEvent.setup() };
}

describe("desktop sign-in", () => {
  it("fills the stored server into the empty field, asking the shell once", async () => {
    const bridge = bridgeOf({ storedServer: vi.fn(async () => "support.northwind.test") });
    show(bridge);
    const field = await screen.findByLabelText("Server address");
    await waitFor(() => expect(field).toHaveValue("support.northwind.test"));
    expect(bridge.storedServer).toHaveBeenCalledTimes(1);
    expect(field).toHaveFocus();
    expect(field).toHaveAttribute("placeholder", "support.example.com");
    expect(field).toHaveAccessibleDescription("The same address you use to open Brindlecast in the browser.");
  });

  it("a stored server that arrives after typing leaves the typed text", async () => {
    const stored = deferred<string | null>();
    const { u } = show(bridgeOf({ storedServer: () => stored.promise }));
    const field = await screen.findByLabelText("Server address");
    await u.type(field, "mine.test");
    await act(async () => {
      stored.resolve("support.northwind.test");
      await stored.promise;
    });
    expect(field).toHaveValue("mine.test");
  });

  it("a failed stored-server call leaves the field empty", async () => {
    show(bridgeOf({ storedServer: vi.fn(async () => Promise.reject(new ShellError("key_store"))) }));
    const field = await screen.findByLabelText("Server address");
    await new Promise((done) => setTimeout(done, 0));
    expect(field).toHaveValue("");
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("an empty field says so under it and never reaches the shell", async () => {
    const bridge = bridgeOf();
    const { u } = show(bridge);
    await u.type(await screen.findByLabelText("Server address"), "   ");
    await u.click(screen.getByRole("button", { name: "Sign in with browser" }));
    expect(screen.getByRole("alert")).toHaveTextContent("Enter a server address, for example support.example.com.");
    expect(screen.getByLabelText("Server address")).toHaveAttribute("aria-invalid", "true");
    expect(bridge.signIn).not.toHaveBeenCalled();
  });

  it("while waiting the field is disabled and the button is replaced; success refreshes and leaves", async () => {
    const signIn = deferred<void>();
    const bridge = bridgeOf({ signIn: vi.fn(() => signIn.promise) });
    const { u, onSignedIn, queryClient } = show(bridge);
    queryClient.setQueryData(["/tickets"], []);
    await u.type(await screen.findByLabelText("Server address"), "  support.northwind.test ");
    await u.click(screen.getByRole("button", { name: "Sign in with browser" }));
    expect(bridge.signIn).toHaveBeenCalledWith("support.northwind.test");
    expect(screen.getByLabelText("Server address")).toBeDisabled();
    expect(screen.queryByRole("button", { name: "Sign in with browser" })).toBeNull();
    expect(screen.getByRole("status")).toHaveTextContent("Finish signing in in the browser");
    expect(screen.getByRole("status")).toHaveTextContent("Sign in and click “Allow” — the app continues on its own.");
    signIn.resolve();
    await waitFor(() => expect(onSignedIn).toHaveBeenCalledTimes(1));
    expect(queryClient.getQueryState(["/tickets"])!.isInvalidated).toBe(true);
  });

  it.each([
    ["denied", "Access was not allowed. To sign in, click “Allow” on the page in the browser."],
    ["timed_out", "Signing in was not completed in time. Please try again."],
    ["browser", "The browser could not be opened. Check the default browser in your system settings."],
    ["network", "The server is not responding. Check the address and your connection."],
    ["invalid_grant", "The server did not confirm the sign-in. Please start again."],
    ["key_store", "Something went wrong. Please try again."],
    ["forbidden", "Something went wrong. Please try again."],
    ["bad_request", "Something went wrong. Please try again."],
    ["internal", "Something went wrong. Please try again."],
  ])("the shell's %s shows its alert and keeps the text", async (code, text) => {
    const bridge = bridgeOf({ signIn: vi.fn(async () => Promise.reject(new ShellError(code))) });
    const { u, onSignedIn } = show(bridge);
    await u.type(await screen.findByLabelText("Server address"), "support.northwind.test");
    await u.click(screen.getByRole("button", { name: "Sign in with browser" }));
    const alert = await screen.findByRole("alert");
    expect(alert).toHaveTextContent(text);
    expect(screen.getByLabelText("Server address")).toBeEnabled();
    expect(screen.getByLabelText("Server address")).toHaveValue("support.northwind.test");
    expect(screen.getByLabelText("Server address")).not.toHaveAttribute("aria-invalid");
    expect(onSignedIn).not.toHaveBeenCalled();
  });

  it("an address the shell refuses shows under the field; a new try clears the error", async () => {
    const bridge = bridgeOf({
      signIn: vi.fn().mockRejectedValueOnce(new ShellError("invalid_server")).mockResolvedValueOnce(undefined),
    });
    const { u, onSignedIn } = show(bridge);
    await u.type(await screen.findByLabelText("Server address"), "not a host");
    await u.click(screen.getByRole("button", { name: "Sign in with browser" }));
    expect(await screen.findByText("Enter a server address, for example support.example.com.")).toBeInTheDocument();
    expect(screen.getAllByRole("alert")).toHaveLength(1);
    await u.click(screen.getByRole("button", { name: "Sign in with browser" }));
    await waitFor(() => expect(onSignedIn).toHaveBeenCalled());
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("a plain-text rejection of the shell shows the internal alert", async () => {
    const bridge = bridgeOf({ signIn: vi.fn(async () => Promise.reject("Command sign_in not allowed")) });
    const { u } = show(bridge);
    await u.type(await screen.findByLabelText("Server address"), "support.northwind.test");
    await u.click(screen.getByRole("button", { name: "Sign in with browser" }));
    expect(await screen.findByRole("alert")).toHaveTextContent("Something went wrong. Please try again.");
  });
});
