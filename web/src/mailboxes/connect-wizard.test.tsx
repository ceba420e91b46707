import { screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { toast } from "@/app-shell/toast";
import { initTexts } from "@/i18n";
import { renderPage } from "@/test/render";
import { serve, type Script } from "@/test/server";
import { ConnectMailboxWizard } from "./connect-wizard";
import type { Discovery } from "./wizard-model";

beforeAll(() => initTexts("en"));
afterEach(() => {
  vi.unstubAllGlobals();
  toast.dismiss();
});

const found: Discovery = {
  found: true,
  provider: "Mailhost",
  protocol: "imap",
  imap: { host: "imap.mailhost.test", port: 993 },
  smtp: { host: "smtp.mailhost.test", port: 25 },
  login: "password",
  help_url: null,
  source: "known",
};
const works = { ok: true, problem: null, said: null };

function cached(client: ReturnType<typeof renderPage>["queryClient"]): string {
  const queries = client.getQueryCache().getAll().map((query) => query.state);
  const mutations = client.getMutationCache().getAll().map((mutation) => mutation.state);
  return JSON.stringify({ queries, mutations });
}

async function toSignIn(user: ReturnType<typeof userEvent.setup>, address = "  Hello@Mailhost.test ") {
  await user.type((await screen.findByLabelText("Mailbox address")), address);
  await user.click(screen.getByRole("button", { name: "Next" }));
  await screen.findByLabelText("Username");
}

function render(script: Script) {
  const server = serve(script);
  const onDone = vi.fn();
  const view = renderPage(<ConnectMailboxWizard onDone={onDone} />);
  return { server, onDone, ...view };
}

describe("ConnectMailboxWizard", { timeout: 60_000 }, () => {
  it("checks, then creates with the same request, and keeps the password out of every cache", async () => {
    const user = userEvent.setup({ delay: null });
    const { server, queryClient, onDone } = render({
      "POST /mail-accounts/discover": { body: found },
      "POST /mail-accounts/check": { body: { ok: true, imap: works, smtp: works } },
      "POST /mail-accounts": { status: 201, body: { id: "new" } },
      "GET /mail-accounts": { body: { mail_accounts: [] } },
    });
    await toSignIn(user);
    expect(server.sent("POST /mail-accounts/discover")[0]!.body).toEqual({ address: "Hello@Mailhost.test" });
    expect(screen.getByText("This is Mailhost — settings are known")).toBeVisible();
    expect(screen.getByLabelText("Username")).toHaveValue("Hello@Mailhost.test");
    // The discovered port 25 is neither shown nor sent: the page offers encrypted ports only.
    expect(screen.getByText("smtp.mailhost.test").parentElement).toHaveTextContent("IMAP imap.mailhost.test:993 · SMTP smtp.mailhost.test:465");
    const connect = screen.getByRole("button", { name: "Check and connect" });
    expect(connect).toBeDisabled();
    await user.type(screen.getByLabelText("Password"), "Pass-Word-1");
    await user.click(connect);
    expect(await screen.findByText("Mailbox Hello@Mailhost.test is connected")).toBeVisible();
    const checked = server.sent("POST /mail-accounts/check")[0]!.body;
    expect(checked).toEqual({
      address: "Hello@Mailhost.test",
      username: "Hello@Mailhost.test",
      password: "Pass-Word-1",
      protocol: "imap",
      imap: { host: "imap.mailhost.test", port: 993 },
      smtp: { host: "smtp.mailhost.test", port: 465 },
      history: { history_days: 365, live_window_days: 30 },
    });
    expect(server.sent("POST /mail-accounts")[0]!.body).toEqual(checked);
    const steps = screen.getByRole("list", { name: "Connection steps" });
    expect(within(steps).getByText("Done").closest("li")).toHaveAttribute("aria-current", "step");
    await user.click(screen.getByRole("button", { name: "Back to mailboxes" }));
    expect(onDone).toHaveBeenCalledOnce();
    await waitFor(() => expect(cached(queryClient)).not.toContain("Pass-Word-1"));
  });

  it("creates nothing when sending fails, and shows both lines with the server's words", async () => {
    const user = userEvent.setup({ delay: null });
    const { server } = render({
      "POST /mail-accounts/discover": { body: { ...found, protocol: "pop3", imap: { host: "pop.mailhost.test", port: 995 } } },
      "POST /mail-accounts/check": { body: { ok: false, imap: works, smtp: { ok: false, problem: "login_refused", said: "535 5.7.8 Authentication failed" } } },
    });
    await toSignIn(user);
    await user.type(screen.getByLabelText("Password"), "pw");
    await user.click(screen.getByRole("button", { name: "Check and connect" }));
    const lines = await screen.findByRole("list", { name: "Check result" });
    expect(within(lines).getAllByRole("listitem").map((line) => line.textContent)).toEqual([
      "Reading (POP3): works",
      "Sending (SMTP): wrong username or password" + "The server said: «535 5.7.8 Authentication failed»",
    ]);
    expect(server.count("POST /mail-accounts")).toBe(0);
  });

  it("switches to POP3 with its port and labels", async () => {
    const user = userEvent.setup({ delay: null });
    const { server } = render({
      "POST /mail-accounts/discover": { body: found },
      "POST /mail-accounts/check": { body: { ok: false, imap: works, smtp: works } },
    });
    await toSignIn(user);
    await user.click(screen.getByRole("button", { name: "Change" }));
    expect(screen.getByLabelText("IMAP server (incoming)")).toHaveValue("imap.mailhost.test");
    await user.click(screen.getByRole("combobox", { name: "Incoming" }));
    await user.click(await screen.findByRole("option", { name: "POP3 · 995" }));
    expect(screen.getByLabelText("POP3 server (incoming)")).toHaveValue("imap.mailhost.test");
    expect(screen.getByText(/Over TLS, port 995/)).toBeVisible();
    await user.type(screen.getByLabelText("Password"), "pw");
    await user.click(screen.getByRole("button", { name: "Check and connect" }));
    await waitFor(() => expect(server.count("POST /mail-accounts/check")).toBe(1));
    expect(server.sent("POST /mail-accounts/check")[0]!.body).toMatchObject({ protocol: "pop3", imap: { port: 995 } });
  });

  it.each<[string, Script, string]>([
    ["a 409", { "POST /mail-accounts": { status: 409, body: { code: "mail_account_exists" } } }, "This mailbox is already connected."],
    ["another failure", { "POST /mail-accounts": new TypeError("Failed to fetch") }, "The request failed. Check your connection and try again."],
  ])("shows %s of the create", async (_name, extra, text) => {
    const user = userEvent.setup({ delay: null });
    render({ "POST /mail-accounts/discover": { body: found }, "POST /mail-accounts/check": { body: { ok: true, imap: works, smtp: works } }, ...extra });
    await toSignIn(user);
    await user.type(screen.getByLabelText("Password"), "pw");
    await user.click(screen.getByRole("button", { name: "Check and connect" }));
    expect(await screen.findByRole("alert")).toHaveTextContent(text);
  });

  it("offers no form for a provider that allows only OAuth", async () => {
    const user = userEvent.setup({ delay: null });
    render({ "POST /mail-accounts/discover": { body: { ...found, provider: "Microsoft", login: "oauth_only" } } });
    await user.type((await screen.findByLabelText("Mailbox address")), "team@outlook.test");
    await user.click(screen.getByRole("button", { name: "Next" }));
    expect(await screen.findByText("Microsoft doesn’t support password sign-in")).toBeVisible();
    expect(screen.queryByLabelText("Password")).toBeNull();
    expect(screen.queryByRole("button", { name: "Check and connect" })).toBeNull();
    await user.click(screen.getByRole("button", { name: "Back" }));
    expect((await screen.findByLabelText("Mailbox address"))).toHaveValue("team@outlook.test");
  });

  it("opens an app-password help address only when it is http or https", async () => {
    const user = userEvent.setup({ delay: null });
    const { server } = render({
      "POST /mail-accounts/discover": [
        { body: { ...found, login: "app_password", help_url: "javascript:alert(1)" } },
        { body: { ...found, login: "app_password", help_url: "https://help.mailhost.test/app" } },
      ],
    });
    await toSignIn(user);
    expect(screen.getByLabelText("App password")).toBeVisible();
    expect(screen.queryByRole("button", { name: "How to create one" })).toBeNull();
    await user.click(screen.getByRole("button", { name: "Back" }));
    await user.click(screen.getByRole("button", { name: "Next" }));
    expect(await screen.findByRole("button", { name: "How to create one" })).toBeVisible();
    expect(server.count("POST /mail-accounts/discover")).toBe(2);
  });

  it("shows a refused address under the field", async () => {
    const user = userEvent.setup({ delay: null });
    render({ "POST /mail-accounts/discover": { status: 400, body: { code: "invalid_request" } } });
    const field = await screen.findByLabelText("Mailbox address");
    expect(screen.getByRole("button", { name: "Next" })).toBeDisabled();
    await user.type(field, "nope");
    await user.click(screen.getByRole("button", { name: "Next" }));
    expect(await screen.findByText("This doesn’t look like an email address.")).toBeVisible();
    expect(field).toHaveAttribute("aria-invalid", "true");
  });
});
