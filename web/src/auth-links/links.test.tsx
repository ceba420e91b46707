import { screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { setCsrfToken } from "@/api";
import { englishTexts, problem } from "@/auth/test-utils";
import { setUpTotp } from "@/public";
import { renderPage } from "@/test/render";
import { serve, type Route } from "@/test/server";
import { ConfirmEmailPage } from "./confirm-email-page";
import { InvitePage } from "./invite-page";
import { ResetPasswordPage } from "./reset-password-page";
import { SignInAddressCard } from "./sign-in-address-card";

beforeAll(englishTexts);
afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

const TOKEN = "0f".repeat(32);
const preview = { body: { company: "Northwind Trading", role: "team_lead", email: "nora@northwind.test" } };

describe("invitation", () => {
  async function openInvitation(accept: Route = { body: { email: "nora@northwind.test" } }) {
    const server = serve({ "POST /auth/invitation": preview, "POST /auth/invitation/accept": accept });
    const page = renderPage(<InvitePage />, { path: `/invite#${TOKEN}` });
    await screen.findByRole("heading", { name: "Join Northwind Trading" });
    return { server, ...page };
  }

  async function fill(name: string, password: string) {
    const u = userEvent.setup();
    if (name) await u.type(screen.getByLabelText("Your name"), name);
    if (password) await u.type(screen.getByLabelText("Password"), password);
    await u.click(screen.getByRole("button", { name: "Create account" }));
    return u;
  }

  it("previews once, also when the page renders again, and accepts with the trimmed name", async () => {
    const { server, router } = await openInvitation();
    expect(screen.getByText("Your role: Team lead. Set your name and password to get started.")).toBeInTheDocument();
    expect(screen.getByLabelText("Work email")).toHaveValue("nora@northwind.test");
    expect(screen.getByLabelText("Work email")).toHaveAttribute("readonly");
    expect(screen.getByLabelText("Your name")).toHaveFocus();
    await waitFor(() => expect(router.history.location.hash).toBe(""));
    await fill("  Nora  ", " twelve chars ");
    expect(await screen.findByRole("heading", { name: "Your account is ready" })).toBeInTheDocument();
    expect(screen.getByText("Sign in with nora@northwind.test and your password.")).toBeInTheDocument();
    expect(screen.getByRole("link", { name: "Sign in" })).toHaveAttribute("href", "/login");
    expect(server.sent("POST /auth/invitation").map((request) => request.body)).toEqual([{ token: TOKEN }]);
    expect(server.sent("POST /auth/invitation/accept")[0]!.body).toEqual({ token: TOKEN, name: "Nora", password: " twelve chars " });
  });

  it("refuses a name of spaces and a short password, and typing clears that field's problem", async () => {
    const { server } = await openInvitation();
    const u = await fill("   ", "eleven char");
    expect(screen.getAllByRole("alert").map((alert) => alert.textContent)).toEqual([
      "Enter your name.",
      "The password must be at least 12 characters long.",
    ]);
    await u.type(screen.getByLabelText("Password"), "s");
    expect(screen.getAllByRole("alert").map((alert) => alert.textContent)).toEqual(["Enter your name."]);
    expect(server.count("POST /auth/invitation/accept")).toBe(0);
  });

  it.each([
    ["weak_password", problem(422, "weak_password"), { field: "Password", text: "The password must be at least 12 characters long." }],
    ["user_exists", problem(409, "user_exists"), { alert: "This address already has an account in the company.", signIn: true }],
    ["invitation_invalid", problem(410, "invitation_invalid"), { alert: "This invitation is no longer valid: the link has expired, was revoked or has been used." }],
    ["too_many_attempts", problem(429, "too_many_attempts", { "retry-after": "120" }), { alert: "Too many sign-in attempts.", retry: "You can try again in 2 minutes." }],
  ])("a refused acceptance (%s) shows where it belongs", async (_code, reply, where) => {
    await openInvitation(reply);
    await fill("Nora", "long enough password");
    if ("field" in where) {
      await waitFor(() => expect(screen.getByLabelText(where.field!)).toHaveAccessibleDescription(where.text));
      expect(screen.getAllByRole("alert")).toHaveLength(1);
      return;
    }
    const alert = await screen.findByRole("alert");
    expect(within(alert).getByText(where.alert)).toBeInTheDocument();
    if ("retry" in where) expect(alert).toHaveTextContent(where.retry!);
    const signIn = within(alert).queryByRole("link", { name: "Sign in" });
    if ("signIn" in where) expect(signIn).toHaveAttribute("href", "/login");
    else expect(signIn).toBeNull();
    expect(screen.getByLabelText("Your name")).toHaveValue("Nora");
  });

  it.each([
    ["no token", "/invite", "The link has no invitation code. Open the full link from the email.", 0],
    ["a spent invitation", `/invite#${TOKEN}`, "This invitation is no longer valid: the link has expired, was revoked or has been used.", 1],
  ])("%s gives the invalid view", async (_name, path, text, previews) => {
    const server = serve({ "POST /auth/invitation": problem(410, "invitation_invalid") });
    renderPage(<InvitePage />, { path });
    expect(await screen.findByRole("heading", { name: "The invitation could not be opened" })).toBeInTheDocument();
    expect(screen.getByRole("alert")).toHaveTextContent(`${text}Ask your company's administrator to invite you again.`);
    expect(server.count("POST /auth/invitation")).toBe(previews);
  });
});

describe("password reset", () => {
  it("asks for a link with the trimmed e-mail after a refused pattern, then shows the address as entered", async () => {
    const server = serve({ "POST /auth/password-reset": [new TypeError("Failed to fetch"), { status: 204 }] });
    renderPage(<ResetPasswordPage />, { path: "/reset-password" });
    const u = userEvent.setup();
    const field = await screen.findByLabelText("Email");
    expect(field).toHaveFocus();
    await u.type(field, "ann@");
    await u.click(screen.getByRole("button", { name: "Send link" }));
    expect(field).toHaveAccessibleDescription("Enter an email address.");
    await u.type(field, "northwind.test ");
    expect(screen.queryByText("Enter an email address.")).toBeNull();
    await u.click(screen.getByRole("button", { name: "Send link" }));
    expect(await screen.findByRole("alert")).toHaveTextContent("The server is not responding.");
    await u.click(screen.getByRole("button", { name: "Send link" }));
    expect(await screen.findByRole("heading", { name: "Check your email" })).toBeInTheDocument();
    expect(screen.getByRole("heading", { name: "Check your email" }).nextSibling).toHaveTextContent("If ann@northwind.test has an account, the link is on its way. It works for one hour.", { normalizeWhitespace: false });
    expect(server.sent("POST /auth/password-reset").map((request) => request.body)).toEqual([
      { email: "ann@northwind.test", language: "en" },
      { email: "ann@northwind.test", language: "en" },
    ]);
    expect(screen.getByRole("link", { name: "Back to sign in" })).toHaveAttribute("href", "/login");
  });

  async function openNewPassword(reply: Route) {
    const server = serve({ "POST /auth/password-reset/confirm": reply });
    const page = renderPage(<ResetPasswordPage />, { path: `/reset-password#${TOKEN}` });
    const field = await screen.findByLabelText("New password");
    return { server, field, ...page };
  }

  it("sets the new password with the token; a short one is refused locally", async () => {
    const { server, field, router } = await openNewPassword({ status: 204 });
    await waitFor(() => expect(router.history.location.hash).toBe(""));
    const u = userEvent.setup();
    await u.type(field, "a".repeat(11));
    await u.click(screen.getByRole("button", { name: "Save password" }));
    expect(field).toHaveAccessibleDescription("The password must be at least 12 characters long.");
    expect(server.count("POST /auth/password-reset/confirm")).toBe(0);
    await u.type(field, "a");
    await u.click(screen.getByRole("button", { name: "Save password" }));
    expect(await screen.findByRole("heading", { name: "Password changed" })).toBeInTheDocument();
    expect(server.sent("POST /auth/password-reset/confirm")[0]!.body).toEqual({ token: TOKEN, password: "a".repeat(12) });
  });

  it.each([
    ["weak_password", problem(422, "weak_password"), "field"],
    ["unexpected", problem(500, "internal"), "alert"],
  ])("a refusal (%s) stands by the field or above it, the form stays", async (_name, reply, where) => {
    const { field } = await openNewPassword(reply);
    const u = userEvent.setup();
    await u.type(field, "long enough password");
    await u.click(screen.getByRole("button", { name: "Save password" }));
    if (where === "field") await waitFor(() => expect(field).toHaveAccessibleDescription("The password must be at least 12 characters long."));
    else expect(await screen.findByRole("alert")).toHaveTextContent("Something went wrong. Try again in a minute.");
    expect(field).toHaveValue("long enough password");
  });

  it("a spent link turns into the invalid view whose link loads an empty request form as a new document", async () => {
    await openNewPassword(problem(400, "reset_invalid"));
    const u = userEvent.setup();
    await u.type(screen.getByLabelText("New password"), "long enough password");
    await u.click(screen.getByRole("button", { name: "Save password" }));
    expect(await screen.findByRole("heading", { name: "The link does not work" })).toBeInTheDocument();
    expect(screen.getByRole("alert")).toHaveTextContent(
      "This password reset link is no longer valid: it has expired or has been used.Ask for a new link — older ones stop working.",
    );
    const again = screen.getByRole("link", { name: "Request a new link" });
    expect(again).toHaveAttribute("href", "/reset-password");
    // A plain link, not one the router takes over: the page is loaded anew.
    expect(again.closest("a")).not.toHaveAttribute("data-status");
    expect(screen.queryByLabelText("New password")).toBeNull();
  });
});

describe("address change confirmation", () => {
  it("sends nothing until the press; success clears the whole cache and the CSRF token", async () => {
    const server = serve({ "POST /auth/email-change/confirm": { body: { email: "new@northwind.test" } }, "POST /auth/totp/setup": { body: {} } });
    setCsrfToken("old-token");
    const { queryClient, router } = renderPage(<ConfirmEmailPage />, { path: `/confirm-email#${TOKEN}` });
    queryClient.setQueryData(["/auth/session"], { csrf_token: "old-token" });
    queryClient.setQueryData(["/tickets", { view: "all" }], { tickets: [] });
    const button = await screen.findByRole("button", { name: "Confirm address" });
    await waitFor(() => expect(router.history.location.hash).toBe(""));
    expect(server.requests).toEqual([]);
    await userEvent.setup().click(button);
    expect(await screen.findByRole("heading", { name: "Address changed" })).toBeInTheDocument();
    expect(screen.getByText("You now sign in as new@northwind.test. Your password and two-factor protection stay the same.")).toBeInTheDocument();
    expect(server.sent("POST /auth/email-change/confirm").map((request) => request.body)).toEqual([{ token: TOKEN }]);
    expect(queryClient.getQueryCache().getAll()).toEqual([]);
    await setUpTotp.fetch({});
    expect(server.sent("POST /auth/totp/setup")[0]!.headers.get("x-csrf-token")).toBeNull();
    expect(screen.getByRole("link", { name: "Sign in" })).toHaveAttribute("href", "/login");
  });

  it.each([
    ["no token", "/confirm-email", false],
    ["a spent link", `/confirm-email#${TOKEN}`, true],
  ])("%s gives the invalid view of an expired change", async (_name, path, press) => {
    serve({ "POST /auth/email-change/confirm": problem(400, "email_change_invalid") });
    renderPage(<ConfirmEmailPage />, { path });
    if (press) await userEvent.setup().click(await screen.findByRole("button", { name: "Confirm address" }));
    expect(await screen.findByRole("heading", { name: "The link does not work" })).toBeInTheDocument();
    expect(screen.getByRole("alert")).toHaveTextContent(
      "The link to change your address is no longer valid: it expired, was replaced by a newer one or was used already.",
    );
    expect(screen.getByRole("link", { name: "Ask again" })).toHaveAttribute("href", "/account");
  });

  it("another failure shows above the button, which stays", async () => {
    serve({ "POST /auth/email-change/confirm": [problem(500, "internal"), { body: { email: "new@northwind.test" } }] });
    renderPage(<ConfirmEmailPage />, { path: `/confirm-email#${TOKEN}` });
    const u = userEvent.setup();
    await u.click(await screen.findByRole("button", { name: "Confirm address" }));
    expect(await screen.findByRole("alert")).toHaveTextContent("Something went wrong. Try again in a minute.");
    await u.click(screen.getByRole("button", { name: "Confirm address" }));
    expect(await screen.findByRole("heading", { name: "Address changed" })).toBeInTheDocument();
  });
});

describe("sign-in address card", () => {
  async function openForm(reply: Route) {
    const server = serve({ "POST /me/email": reply });
    renderPage(<SignInAddressCard email="ann@northwind.test" />);
    const u = userEvent.setup();
    await u.click(await screen.findByRole("button", { name: "Change address" }));
    return { server, u };
  }

  it("sends the trimmed address with the password and language, then says where the link went", async () => {
    const { server, u } = await openForm({ body: { email: "ann@new.test" } });
    expect(screen.queryByRole("button", { name: "Change address" })).toBeNull();
    const submit = screen.getByRole("button", { name: "Send the link" });
    expect(screen.getByLabelText("New address")).toHaveFocus();
    await u.type(screen.getByLabelText("New address"), " ann@new.test ");
    expect(submit).toBeDisabled();
    await u.type(screen.getByLabelText("Current password"), "Correct-Horse-7");
    await u.click(submit);
    const notice = await screen.findByRole("status");
    expect(notice).toHaveTextContent("The link is on its way to ann@new.test.");
    expect(server.sent("POST /me/email")[0]!.body).toEqual({ email: "ann@new.test", password: "Correct-Horse-7", language: "en" });
  });

  it("refuses an address without @ locally", async () => {
    const { server, u } = await openForm({ body: { email: "x" } });
    await u.type(screen.getByLabelText("New address"), "ann.new.test");
    await u.type(screen.getByLabelText("Current password"), "pw");
    await u.click(screen.getByRole("button", { name: "Send the link" }));
    expect(screen.getByLabelText("New address")).toHaveAccessibleDescription("Enter an email address.");
    expect(server.count("POST /me/email")).toBe(0);
  });

  it.each([
    ["user_exists", problem(409, "user_exists"), "New address", "This address already has an account in the company."],
    ["wrong_password", problem(403, "wrong_password"), "Current password", "Wrong password."],
    ["another code", problem(500, "internal"), null, "Something went wrong. Try again in a minute."],
  ])("%s shows where it belongs and keeps the values", async (_name, reply, field, text) => {
    const { u } = await openForm(reply);
    await u.type(screen.getByLabelText("New address"), "ann@new.test");
    await u.type(screen.getByLabelText("Current password"), "pw");
    await u.click(screen.getByRole("button", { name: "Send the link" }));
    if (field) {
      await waitFor(() => expect(screen.getByLabelText(field)).toHaveAccessibleDescription(text));
      expect(screen.getAllByRole("alert")).toHaveLength(1);
    } else {
      expect(await screen.findByRole("alert")).toHaveTextContent(text);
    }
    expect(screen.getByLabelText("New address")).toHaveValue("ann@new.test");
  });

  it("Cancel closes the form and gives the focus back to the button", async () => {
    const { u } = await openForm({ body: {} });
    await u.click(screen.getByRole("button", { name: "Cancel" }));
    expect(screen.queryByLabelText("New address")).toBeNull();
    expect(screen.getByRole("button", { name: "Change address" })).toHaveFocus();
  });
});
