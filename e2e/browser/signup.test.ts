// Registration and the pages behind the links the server mails: sign-up with the browser check, the
// confirmation link, invitations, password reset and the change of the sign-in address. The links are
// taken from the fake server's outbox; each link's operation is counted there too.
// Each main state of these pages passes the suite's accessibility check, wide and narrow.
import { describe } from "vitest";
import type { Page } from "playwright-core";
import type { RunningFakeServer } from "../fake-server/src/serve.js";
import type { LinkUse, SentMail } from "../fake-server/src/routes/signup.js";
import { SEED_INVITATIONS, SEED_PASSWORD, SEED_USERS } from "../fake-server/src/seed.js";
import { expectAccessible } from "./accessibility.js";
import { expect, openApp, requests, screenBuilt, test } from "./fixtures.js";
import { webBuildHas } from "../lib/paths.js";

const signupBuilt = screenBuilt("/signup") && webBuildHas("Checking your browser…");
const linksBuilt = screenBuilt("/invite") && webBuildHas("Opening the invitation…");

const outbox = (fake: RunningFakeServer) => fake.state.collection<SentMail>("mail");
const uses = (fake: RunningFakeServer, kind: LinkUse["kind"]) =>
  fake.state.collection<LinkUse>("link_uses").filter((use) => use.kind === kind);

/** The path and fragment of the latest mailed link of a kind, to open on the fake server's origin. */
function latestLink(fake: RunningFakeServer, kind: SentMail["kind"]): string {
  const mail = outbox(fake).filter((m) => m.kind === kind).at(-1);
  if (!mail?.link) throw new Error(`no ${kind} mail was sent`);
  const url = new URL(mail.link);
  return url.pathname + url.search + url.hash;
}

/**
 * The link's page keeps no fragment, neither in the address nor in the history: one step back is the
 * page before, one forward the link's page without its token, and loading that entry again shows the
 * page as opened without a token.
 */
async function expectFragmentGone(page: Page, path: string): Promise<void> {
  await expect.poll(() => new URL(page.url()).hash).toBe("");
  expect(new URL(page.url()).pathname).toBe(path);
  // Each move waits for the page's own loads (its icon), which leaving the page would cut short.
  await page.waitForLoadState("networkidle");
  await page.goBack();
  expect(page.url()).toBe("about:blank");
  await page.goForward();
  expect(new URL(page.url()).hash).toBe("");
  await page.waitForLoadState("networkidle");
  await page.reload();
}

/** Opens a mailed link as a new document (not as a jump within a page already at its path). */
async function openLink(page: Page, link: string): Promise<void> {
  if (page.url() !== "about:blank") await page.waitForLoadState("networkidle");
  await page.goto("about:blank");
  await openApp(page, link);
}

async function fillSignup(page: Page, email: string): Promise<void> {
  await page.getByLabel("Company name").fill("Müller & Söhne GmbH");
  await expect.poll(() => page.getByLabel("Your Brindlecast address").inputValue()).toBe("mueller-soehne");
  await page.getByLabel("Your name").fill("Ann Admin");
  await page.getByLabel("Work email").fill(email);
  await page.getByLabel("Password", { exact: true }).fill("correct horse battery");
}

describe.skipIf(!signupBuilt)("company registration", () => {
  test("registers with a proof the server checks, sends the link again, and confirms it exactly once", async ({ page, fake, control }) => {
    await openApp(page, "/signup");
    await page.getByRole("heading", { name: "Register your company" }).waitFor();
    // The form as it stays: the browser check done and the button no longer fading in.
    await expect.poll(() => page.getByRole("button", { name: "Register company" }).isEnabled(), { timeout: 30_000 }).toBe(true);
    await expectAccessible(page); // registration form
    await fillSignup(page, "ann@mueller.test");
    await page.getByRole("button", { name: "Register company" }).click();
    await page.getByRole("heading", { name: "Check your email" }).waitFor();
    await page.getByText("Once confirmed, sign in at mueller-soehne.corvane.test.").waitFor();
    await expectAccessible(page); // sent view
    const registered = (await requests(control, "/api/v1/registrations")).filter(
      (r) => r.method === "POST" && r.path === "/api/v1/registrations",
    );
    expect(registered.map((r) => r.status)).toEqual([201]);

    await page.getByRole("button", { name: "Send the email again" }).click();
    await page.getByText("We sent a new email to ann@mueller.test. Open the link in it — it works for 24 hours.").waitFor();
    expect(outbox(fake).map((m) => m.kind)).toEqual(["registration", "registration"]);

    const link = latestLink(fake, "registration");
    const confirmPage = await page.context().newPage();
    await openApp(confirmPage, link);
    await confirmPage.getByRole("heading", { name: "Your company is ready" }).waitFor();
    await expectAccessible(page); // registration confirmed
    await expectFragmentGone(confirmPage, "/confirm-registration");
    await confirmPage.getByRole("heading", { name: "Confirmation failed" }).waitFor();
    expect(uses(fake, "registration").map((use) => use.status)).toEqual([204]);
    await confirmPage.close();
  });

  test("a spent confirmation link shows the failed view, whose form asks for a new link", async ({ page, control }) => {
    await openApp(page, `/confirm-registration#${"ab".repeat(32)}`);
    await page.getByRole("heading", { name: "Confirmation failed" }).waitFor();
    await page.getByText("This confirmation link is invalid or has expired.").waitFor();
    await expectAccessible(page); // confirmation failed
    await page.getByLabel("Work email").fill("ann@mueller.test");
    await page.getByRole("button", { name: "Send the email again" }).click();
    await page.getByText("We sent a new email to ann@mueller.test. Open the link in it — it works for 24 hours.").waitFor();
    const resend = (await requests(control, "/api/v1/registrations/resend")).at(-1);
    expect(JSON.parse(resend!.body)).toEqual({ slug: "127", email: "ann@mueller.test", language: "en" });
  });
});

describe.skipIf(!linksBuilt)("invitations", () => {
  test("previews the invitation once, creates the account and signs in with it", async ({ page, fake }) => {
    const { token, email } = SEED_INVITATIONS.newPerson;
    await openApp(page, `/invite#${token}`);
    await page.getByRole("heading", { name: "Join Northwind Trading" }).waitFor();
    await page.getByText("Your role: Team lead. Set your name and password to get started.").waitFor();
    await expectAccessible(page); // invitation form
    await expectFragmentGone(page, "/invite");
    expect(uses(fake, "invitation_preview")).toHaveLength(1);
    // Opening the link again after it was taken out of the address asks nothing.
    await page.getByRole("heading", { name: "The invitation could not be opened" }).waitFor();
    await openLink(page, `/invite#${token}`);
    await page.getByLabel("Your name").fill("Nora North");
    await page.getByLabel("Password", { exact: true }).fill("a long new password");
    await page.getByRole("button", { name: "Create account" }).click();
    await page.getByText(`Sign in with ${email} and your password.`).waitFor();
    await expectAccessible(page); // account ready
    expect(uses(fake, "invitation_preview")).toHaveLength(2);
    expect(fake.state.userByEmail(email)).toMatchObject({ name: "Nora North", role: "team_lead" });
    await page.getByRole("link", { name: "Sign in" }).click();
    await page.waitForURL((url) => url.pathname === "/login");
  });

  test("an invitation for an address with an account offers to sign in instead", async ({ page }) => {
    await openApp(page, `/invite#${SEED_INVITATIONS.existing.token}`);
    await page.getByLabel("Your name").fill("Aaron");
    await page.getByLabel("Password", { exact: true }).fill("a long new password");
    await page.getByRole("button", { name: "Create account" }).click();
    const alert = page.getByRole("alert").filter({ hasText: "This address already has an account in the company." });
    await alert.waitFor();
    await expectAccessible(page); // invitation refused
    await alert.getByRole("link", { name: "Sign in" }).click();
    await page.waitForURL((url) => url.pathname === "/login");
  });
});

describe.skipIf(!linksBuilt)("password reset", () => {
  test("asks for a link, sets the new password, and a spent link leads to a new, empty request form", async ({ page, fake }) => {
    await openApp(page, "/reset-password");
    await page.getByRole("heading", { name: "Reset your password" }).waitFor();
    await expectAccessible(page); // reset request form
    await page.getByLabel("Email").fill(SEED_USERS.agent);
    await page.getByRole("button", { name: "Send link" }).click();
    await page.getByRole("heading", { name: "Check your email" }).waitFor();
    const link = latestLink(fake, "reset");

    await openLink(page, link);
    await page.getByRole("heading", { name: "New password" }).waitFor();
    await expectAccessible(page); // new password form
    await expectFragmentGone(page, "/reset-password");
    await page.getByRole("heading", { name: "Reset your password" }).waitFor();
    await openLink(page, link);
    await page.getByLabel("New password").fill("a brand new password");
    await page.getByRole("button", { name: "Save password" }).click();
    await page.getByRole("heading", { name: "Password changed" }).waitFor();
    expect(fake.state.userByEmail(SEED_USERS.agent)?.password).toBe("a brand new password");

    await openLink(page, link);
    await page.getByLabel("New password").fill("another new password");
    await page.getByRole("button", { name: "Save password" }).click();
    await page.getByRole("heading", { name: "The link does not work" }).waitFor();
    await expectAccessible(page); // spent reset link
    await page.getByRole("link", { name: "Request a new link" }).click();
    await page.getByRole("heading", { name: "Reset your password" }).waitFor();
    expect(new URL(page.url()).hash).toBe("");
    expect(await page.getByLabel("Email").inputValue()).toBe("");
    expect(uses(fake, "reset").map((use) => use.status)).toEqual([204, 400]);
  });
});

describe.skipIf(!linksBuilt)("address change", () => {
  test("the link sends nothing before the press; confirming changes the address and starts sign-in afresh", async ({ page, fake, control }) => {
    const login = await page.context().request.post(`${fake.url}/api/v1/auth/login`, {
      data: { email: SEED_USERS.agent, password: SEED_PASSWORD },
    });
    const { csrf_token } = (await login.json()) as { csrf_token: string };
    const asked = await page.context().request.post(`${fake.url}/api/v1/me/email`, {
      data: { email: "aaron@northwind.test", password: SEED_PASSWORD, language: "en" },
      headers: { "x-csrf-token": csrf_token },
    });
    expect(asked.status()).toBe(200);

    const link = latestLink(fake, "email_change");
    await openLink(page, link);
    await page.getByRole("heading", { name: "New sign-in address" }).waitFor();
    await expectAccessible(page); // address change waiting for the press
    await expectFragmentGone(page, "/confirm-email");
    await page.getByRole("heading", { name: "The link does not work" }).waitFor();
    await openLink(page, link);
    await page.getByRole("button", { name: "Confirm address" }).waitFor();
    expect(await requests(control, "/api/v1/auth/email-change")).toEqual([]);
    expect(fake.state.userByEmail("aaron@northwind.test")).toBeUndefined();

    await page.getByRole("button", { name: "Confirm address" }).click();
    await page.getByRole("heading", { name: "Address changed" }).waitFor();
    await expectAccessible(page); // address changed
    expect(uses(fake, "email_change").map((use) => use.status)).toEqual([200]);
    expect(fake.state.userByEmail("aaron@northwind.test")?.id).toBeDefined();
    await page.getByRole("link", { name: "Sign in" }).click();
    await page.getByRole("heading", { name: "Sign in to Brindlecast" }).waitFor();
    expect(new URL(page.url()).pathname).toBe("/login");
  });
});
