// The start of the web interface in a browser: the page and its files arrive under the application's
// content-security policy, the application renders without a violation, and the harness itself
// notices violations (so that a quiet run means something).
import { describe } from "vitest";
import { expect, openApp, test } from "./fixtures.js";

describe("start page", () => {
  test("loads under the application's policy and renders without a violation", async ({ page }) => {
    const response = await page.goto("/");
    expect(response?.status()).toBe(200);
    const policy = response?.headers()["content-security-policy"] ?? "";
    for (const directive of ["script-src 'self'", "style-src 'self'", "img-src 'self' blob:", "form-action 'none'", "object-src 'none'"]) {
      expect(policy).toContain(directive);
    }
    await page.waitForFunction(() => (document.getElementById("root")?.childElementCount ?? 0) > 0);
    await expect(page.title()).resolves.toMatch(/Brindlecast/);
    // The start page holds no inline script or style of its own.
    const inline = await page.evaluate(() => ({
      scripts: [...document.querySelectorAll("script:not([src])")].filter((s) => s.textContent?.trim()).length,
      styles: document.querySelectorAll("style").length,
      styleAttributes: document.querySelectorAll("[style]").length,
    }));
    expect(inline).toEqual({ scripts: 0, styles: 0, styleAttributes: 0 });
  });

  test.for(["/settings/company", "/oauth/consent?client_id=x", "/no/such/page"])(
    "%s gets the start page, and the application renders it without a violation",
    async (path, { page }) => {
      const response = await page.goto(path);
      expect(response?.status()).toBe(200);
      expect(response?.headers()["content-security-policy"]).toContain("script-src 'self'");
      await page.waitForFunction(() => (document.getElementById("root")?.childElementCount ?? 0) > 0);
    },
  );

  test("every file of the page comes from the server's own origin", async ({ page, fake }) => {
    const urls: string[] = [];
    page.on("request", (req) => urls.push(req.url()));
    await openApp(page, "/");
    await page.waitForLoadState("networkidle");
    expect(urls.length).toBeGreaterThan(1);
    for (const url of urls) expect(url.startsWith(fake.url + "/") || url.startsWith("blob:")).toBe(true);
  });
});

describe("the harness", () => {
  test("records an inline script, an inline style and a foreign image as violations", async ({ page, violations }) => {
    await openApp(page, "/");
    await page.evaluate(() => {
      const script = document.createElement("script");
      script.textContent = "window.__ran = true";
      document.body.append(script);
      const style = document.createElement("style");
      style.textContent = "body { color: red }";
      document.head.append(style);
      const img = document.createElement("img");
      img.src = "data:image/gif;base64,R0lGODlhAQABAAAAACw=";
      document.body.append(img);
    });
    await expect.poll(() => violations.filter((v) => v.kind === "csp").length).toBeGreaterThanOrEqual(3);
    const text = violations.map((v) => v.text).join("\n");
    expect(text).toMatch(/script-src/);
    expect(text).toMatch(/style-src/);
    expect(text).toMatch(/img-src/);
    expect(await page.evaluate(() => (window as unknown as { __ran?: boolean }).__ran)).toBeUndefined();
    // These were provoked on purpose; the page fixture must not fail the test for them.
    violations.length = 0;
    await page.evaluate(() => {
      (window as unknown as { __cspViolations: string[] }).__cspViolations.length = 0;
    });
  });
});
