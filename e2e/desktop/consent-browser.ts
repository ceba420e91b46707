// The system browser of the desktop suite: Debian's Chromium driven by playwright-core, given the
// consent address that the program handed to the system opener. It signs in on the consent page
// with e-mail and password, presses "Allow", and follows the server's answer to the program's
// loopback listener, whose confirmation page it then shows; or it presses "Deny".
import { chromium, type Browser, type Page } from "playwright-core";
import { chromiumPath } from "../lib/paths.js";

export interface ConsentOutcome {
  /** The confirmation page's title, as the program's listener answered. */
  confirmation: string;
  /** The address Chromium ended at (the loopback callback with code and state). */
  callback: string;
  /** Whether the web build's consent screen was used (false: its API call made directly). */
  screen: boolean;
}

export class ConsentBrowser {
  private constructor(private readonly browser: Browser) {}

  static async launch(): Promise<ConsentBrowser> {
    const executablePath = chromiumPath();
    if (!executablePath) throw new Error("Chromium is not on PATH: install the Debian package chromium (or set CHROMIUM_PATH).");
    return new ConsentBrowser(await chromium.launch({ executablePath, headless: true }));
  }

  /**
   * Opens the consent address as the system browser would and allows the sign-in. With the consent
   * screen in the web build, through the screen; without it, through the request its "Allow" makes.
   */
  allow(consent: string, email: string, password: string, screen: boolean): Promise<ConsentOutcome> {
    return this.visit(screen, (page) =>
      screen ? this.onScreen(page, consent, email, password, "Allow") : this.allowByRequest(page, consent, email, password),
    );
  }

  /** The same, refusing: "Deny" on the screen, or without it the address its "Deny" goes to. */
  deny(consent: string, email: string, password: string, screen: boolean): Promise<ConsentOutcome> {
    return this.visit(screen, async (page) => {
      if (screen) return this.onScreen(page, consent, email, password, "Deny");
      const q = new URL(consent).searchParams;
      await page.goto(`${q.get("redirect_uri")}?error=access_denied&state=${encodeURIComponent(q.get("state") ?? "")}`);
      return page.url();
    });
  }

  private async visit(screen: boolean, act: (page: Page) => Promise<string>): Promise<ConsentOutcome> {
    const context = await this.browser.newContext({ locale: "en-US" });
    const page = await context.newPage();
    try {
      const callback = await act(page);
      await page.waitForLoadState("load");
      return { confirmation: await page.title(), callback, screen };
    } finally {
      await context.close();
    }
  }

  private async onScreen(page: Page, consent: string, email: string, password: string, choice: "Allow" | "Deny"): Promise<string> {
    const redirect = new URL(consent).searchParams.get("redirect_uri") ?? "";
    await page.goto(consent);
    // Not signed in in this browser: the consent page shows the sign-in form first.
    await page.getByLabel("Email").fill(email);
    await page.getByLabel("Password", { exact: true }).fill(password);
    await page.getByRole("button", { name: "Sign in", exact: true }).click();
    await page.getByRole("button", { name: choice, exact: true }).click();
    await page.waitForURL((url) => url.href.startsWith(redirect + "?"), { timeout: 20_000 });
    return page.url();
  }

  private async allowByRequest(page: Page, consent: string, email: string, password: string): Promise<string> {
    const address = new URL(consent);
    const request = page.context().request;
    const login = await request.post(`${address.origin}/api/v1/auth/login`, { data: { email, password } });
    if (login.status() !== 200) throw new Error(`signing in on the consent page's server failed: ${login.status()}`);
    const session = (await (await request.get(`${address.origin}/api/v1/auth/session`)).json()) as { csrf_token: string };
    const fields = ["client_id", "redirect_uri", "code_challenge", "code_challenge_method", "state", "device_label"];
    const body = Object.fromEntries(fields.filter((f) => address.searchParams.has(f)).map((f) => [f, address.searchParams.get(f)]));
    const granted = await request.post(`${address.origin}/api/v1/oauth/authorize`, {
      data: body,
      headers: { "x-csrf-token": session.csrf_token },
    });
    if (granted.status() !== 200) throw new Error(`authorising failed: ${granted.status()} ${await granted.text()}`);
    const { redirect_to } = (await granted.json()) as { redirect_to: string };
    await page.goto(redirect_to);
    return page.url();
  }

  async close(): Promise<void> {
    await this.browser.close();
  }
}
