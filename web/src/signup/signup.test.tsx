import { act, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { englishTexts, problem } from "@/auth/test-utils";
import { renderPage } from "@/test/render";
import { serve, type Reply, type Server } from "@/test/server";
import { ConfirmRegistrationPage } from "./confirm-registration-page";
import { sha256Hex } from "./proof";
import { SignupPage } from "./signup-page";

beforeAll(englishTexts);
afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});


let challenges = 0;
/** A fresh solvable challenge per request, numbered so a test can tell which proof was sent. */
async function challenge(): Promise<Reply> {
  challenges += 1;
  const salt = `salt-${challenges}.`;
  const digest = await sha256Hex(`${salt}${challenges + 2}`);
  return { body: { algorithm: "SHA-256", challenge: digest, maxnumber: 50, salt, signature: `sig-${challenges}` } };
}

const decodeProof = (token: string) => JSON.parse(atob(token)) as Record<string, unknown>;

const submitButton = () => screen.getByRole("button", { name: /Register company|Checking your browser/ });

async function fillForm(values: Partial<Record<"company" | "slug" | "name" | "email" | "password", string>>) {
  const u = userEvent.setup();
  const fields = {
    company: "Company name",
    slug: "Your Brindlecast address",
    name: "Your name",
    email: "Work email",
    password: "Password",
  } as const;
  for (const [field, label] of Object.entries(fields) as [keyof typeof fields, string][]) {
    const value = values[field];
    if (value === undefined) continue;
    const input = screen.getByLabelText(label);
    await u.clear(input);
    if (value !== "") await u.type(input, value);
  }
  return u;
}

const good = { company: "Müller & Söhne GmbH", name: " Ann Admin ", email: " ann@mueller.test ", password: "correct horse battery" };

async function ready() {
  await waitFor(() => expect(screen.getByRole("button", { name: "Register company" })).toBeEnabled());
}

async function renderSignup(script: Parameters<typeof serve>[0] = {}): Promise<Server> {
  const server = serve({ "GET /registrations/challenge": () => challenge(), ...script });
  renderPage(<SignupPage />, { path: "/signup" });
  await screen.findByLabelText("Company name");
  return server;
}

describe("registration form", () => {
  it("suggests the address from the name, checks the browser and registers with the solved proof", async () => {
    const server = await renderSignup({ "POST /registrations": { status: 201, body: { host: "mueller-soehne.corvane.example" } } });
    expect(submitButton()).toBeDisabled();
    const u = await fillForm(good);
    expect(screen.getByLabelText("Your Brindlecast address")).toHaveValue("mueller-soehne");
    expect(screen.getByText(`Your team will sign in at mueller-soehne.${window.location.hostname}`)).toBeInTheDocument();
    await ready();
    await u.click(screen.getByRole("button", { name: "Register company" }));

    expect(await screen.findByRole("heading", { name: "Check your email" })).toBeInTheDocument();
    expect(screen.getByText("We sent a confirmation link to ann@mueller.test. It works for 24 hours.")).toBeInTheDocument();
    expect(screen.getByText("Once confirmed, sign in at mueller-soehne.corvane.example.")).toBeInTheDocument();
    const [sent] = server.sent("POST /registrations");
    const body = sent!.body as Record<string, unknown>;
    expect(body).toMatchObject({
      company: "Müller & Söhne GmbH",
      slug: "mueller-soehne",
      name: "Ann Admin",
      email: "ann@mueller.test",
      password: "correct horse battery",
      language: "en",
    });
    const proof = decodeProof(body.captcha as string);
    const shown = server.count("GET /registrations/challenge");
    expect(proof).toMatchObject({ algorithm: "SHA-256", signature: expect.stringMatching(/^sig-/) });
    expect(await sha256Hex(`${String(proof.salt)}${String(proof.number)}`)).toBe(proof.challenge);
    expect(shown).toBeGreaterThanOrEqual(1);
  });

  it("shows every local problem at once and sends nothing", async () => {
    const server = await renderSignup();
    await ready();
    const u = await fillForm({ company: "   ", email: "ann@", password: "a".repeat(11) });
    await u.click(screen.getByRole("button", { name: "Register company" }));
    const messages = screen.getAllByRole("alert").map((alert) => alert.textContent);
    expect(messages).toEqual([
      "Enter the company name.",
      "The address is 3 to 40 characters long.",
      "Enter your name.",
      "Enter an email address.",
      "The password must be at least 12 characters long.",
    ]);
    expect(server.count("POST /registrations")).toBe(0);
    // Editing a field clears its own problem only.
    await u.type(screen.getByLabelText("Your name"), "Ann");
    expect(screen.queryByText("Enter your name.")).toBeNull();
    expect(screen.getByText("Enter the company name.")).toBeInTheDocument();
  });

  it("lower-cases the typed address and leaves it alone once edited by hand", async () => {
    await renderSignup();
    const u = await fillForm({ company: "Northwind" });
    const slug = screen.getByLabelText("Your Brindlecast address");
    expect(slug).toHaveValue("northwind");
    await u.clear(slug);
    await u.type(slug, "NW-Trade");
    expect(slug).toHaveValue("nw-trade");
    await u.type(screen.getByLabelText("Company name"), " Trading");
    expect(slug).toHaveValue("nw-trade");
  });

  it.each([
    ["slug_taken", "Your Brindlecast address", "This address is taken. Choose another one."],
    ["invalid_slug", "Your Brindlecast address", "This address cannot be used. Choose another one."],
    ["disposable_email", "Work email", "Disposable email addresses cannot be used. Enter your work email."],
    ["weak_password", "Password", "The password must be at least 12 characters long."],
  ])("%s stands under its field, and a fresh challenge is solved before the next try", async (code, label, text) => {
    const server = await renderSignup({ "POST /registrations": problem(422, code) });
    const u = await fillForm(good);
    await ready();
    const before = server.count("GET /registrations/challenge");
    await u.click(screen.getByRole("button", { name: "Register company" }));
    const input = screen.getByLabelText(label);
    await waitFor(() => expect(input).toHaveAccessibleDescription(text));
    expect(screen.getAllByRole("alert")).toHaveLength(1);
    await waitFor(() => expect(server.count("GET /registrations/challenge")).toBe(before + 1));
    await ready();
    await u.click(screen.getByRole("button", { name: "Register company" }));
    await waitFor(() => expect(server.count("POST /registrations")).toBe(2));
    const [first, second] = server.sent("POST /registrations").map((request) => (request.body as { captcha: string }).captcha);
    expect(decodeProof(second!).salt).not.toBe(decodeProof(first!).salt);
  });

  it.each([
    ["captcha_failed", problem(400, "captcha_failed"), "The browser check failed. Please submit the form again.", null],
    ["not_found", problem(404, "not_found"), "Registration is closed on this server.", null],
    ["too_many_attempts", problem(429, "too_many_attempts", { "retry-after": "90" }), "Too many sign-in attempts.", "You can try again in 2 minutes."],
    ["any other code", problem(500, "internal"), "Something went wrong. Try again in a minute.", null],
    ["no answer", new TypeError("Failed to fetch"), "The server is not responding. Check your connection and try again.", null],
  ])("%s shows the alert above the fields and keeps the values", async (_name, reply, title, retry) => {
    await renderSignup({ "POST /registrations": reply });
    const u = await fillForm(good);
    await ready();
    await u.click(screen.getByRole("button", { name: "Register company" }));
    const alert = await screen.findByRole("alert");
    expect(within(alert).getByText(title)).toBeInTheDocument();
    if (retry) expect(alert).toHaveTextContent(retry);
    expect(screen.getByLabelText("Company name")).toHaveValue(good.company);
    expect(screen.getByLabelText("Password")).toHaveValue(good.password);
  });

  it.each([
    ["the challenge cannot be fetched", problem(503, "unavailable")],
    ["no number solves it", { body: { algorithm: "SHA-256", challenge: "0".repeat(64), maxnumber: 20, salt: "s", signature: "x" } }],
  ])("when %s, the check fails and Try again starts over", async (_name, reply) => {
    let failing = true;
    const server = await renderSignup({ "GET /registrations/challenge": () => (failing ? reply : challenge()) });
    const alert = await screen.findByRole("alert");
    failing = false;
    expect(alert).toHaveTextContent("Your browser could not be checked.");
    expect(submitButton()).toBeDisabled();
    const before = server.count("GET /registrations/challenge");
    await userEvent.setup().click(within(alert).getByRole("button", { name: "Try again" }));
    await ready();
    expect(server.count("GET /registrations/challenge")).toBe(before + 1);
    expect(screen.queryByText("Your browser could not be checked.")).toBeNull();
  });

  it("the privacy link opens the site's page in a new tab without referrer", async () => {
    await renderSignup();
    const link = screen.getByRole("link", { name: "Privacy policy" });
    expect(link).toHaveAttribute("href", "/privacy");
    expect(link).toHaveAttribute("target", "_blank");
    expect(link).toHaveAttribute("rel", "noreferrer");
  });
});

describe("sent view", () => {
  it("sends the link again with the slug, e-mail and language, and says so politely", async () => {
    const server = await renderSignup({
      "POST /registrations": { body: { host: "northwind.corvane.example" } },
      "POST /registrations/resend": [problem(429, "too_many_attempts", { "retry-after": "30" }), { status: 204 }],
    });
    const u = await fillForm({ ...good, company: "Northwind" });
    await ready();
    await u.click(screen.getByRole("button", { name: "Register company" }));
    const again = await screen.findByRole("button", { name: "Send the email again" });
    await u.click(again);
    expect(await screen.findByRole("alert")).toHaveTextContent("Too many sign-in attempts.You can try again in 1 minute.");
    await u.click(again);
    const done = await screen.findByText("We sent a new email to ann@mueller.test. Open the link in it — it works for 24 hours.");
    expect(done.closest("[aria-live=polite]")).not.toBeNull();
    expect(server.sent("POST /registrations/resend").map((request) => request.body)).toEqual([
      { slug: "northwind", email: "ann@mueller.test", language: "en" },
      { slug: "northwind", email: "ann@mueller.test", language: "en" },
    ]);
  });
});

const TOKEN = "ab".repeat(32);

describe("confirmation page", () => {
  it("confirms once under strict mode, and the fragment leaves the address and the history", async () => {
    const server = serve({ "POST /auth/registration/confirm": { status: 204 } });
    const { router } = renderPage(<ConfirmRegistrationPage />, { path: `/confirm-registration?from=mail#${TOKEN.toUpperCase()}` });
    expect(await screen.findByRole("heading", { name: "Your company is ready" })).toBeInTheDocument();
    expect(server.sent("POST /auth/registration/confirm").map((request) => request.body)).toEqual([{ token: TOKEN }]);
    expect(router.history.location.hash).toBe("");
    expect(router.state.location.href).toBe("/confirm-registration?from=mail");
    expect(router.history.length).toBe(1);
    expect(screen.getByRole("link", { name: "Sign in" })).toHaveAttribute("href", "/login");
  });

  it("shows the working line until the answer", async () => {
    let answer: (reply: Reply) => void = () => {};
    serve({ "POST /auth/registration/confirm": () => new Promise<Reply>((resolve) => (answer = resolve)) });
    renderPage(<ConfirmRegistrationPage />, { path: `/confirm-registration#${TOKEN}` });
    expect(await screen.findByRole("status")).toHaveTextContent("Confirming your registration…");
    await act(async () => answer({ status: 204 }));
    await screen.findByRole("heading", { name: "Your company is ready" });
  });

  it.each([
    ["no fragment", "/confirm-registration", "The link has no confirmation code. Open the full link from the email.", 0],
    ["a fragment that is no token", `/confirm-registration#${TOKEN.slice(1)}`, "The link has no confirmation code. Open the full link from the email.", 0],
    ["a spent link", `/confirm-registration#${TOKEN}`, "This confirmation link is invalid or has expired.", 1],
  ])("%s gives the failed view with the resend form", async (_name, path, text, sent) => {
    const server = serve({ "POST /auth/registration/confirm": problem(400, "registration_invalid") });
    const { router } = renderPage(<ConfirmRegistrationPage />, { path });
    expect(await screen.findByRole("heading", { name: "Confirmation failed" })).toBeInTheDocument();
    expect(screen.getByRole("alert")).toHaveTextContent(text);
    expect(server.count("POST /auth/registration/confirm")).toBe(sent);
    await waitFor(() => expect(router.history.location.hash).toBe(""));
    expect(screen.getByRole("button", { name: "Send the email again" })).toBeDisabled();
  });
});

describe("resend form", () => {
  it("sends the page's first host label with the trimmed e-mail, then replaces itself by the notice", async () => {
    const server = serve({ "POST /registrations/resend": [problem(500, "internal"), { status: 204 }] });
    renderPage(<ConfirmRegistrationPage />, { path: "/confirm-registration" });
    const u = userEvent.setup();
    const button = await screen.findByRole("button", { name: "Send the email again" });
    await u.type(screen.getByLabelText("Work email"), "   ");
    expect(button).toBeDisabled();
    await u.type(screen.getByLabelText("Work email"), "ann@northwind.test ");
    await u.click(button);
    expect(await screen.findByText("Something went wrong. Try again in a minute.")).toBeInTheDocument();
    await u.click(button);
    const notice = await screen.findByRole("status");
    expect(notice).toHaveTextContent("We sent a new email to ann@northwind.test. Open the link in it — it works for 24 hours.");
    expect(screen.queryByLabelText("Work email")).toBeNull();
    const label = window.location.hostname.split(".")[0];
    expect(server.sent("POST /registrations/resend")[1]!.body).toEqual({ slug: label, email: "ann@northwind.test", language: "en" });
  });
});
