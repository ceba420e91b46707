// The texts in Chromium: a language switch re-renders the open screen in place. (The kit's select
// inside a modal dialog is checked on its own page, in kit-modal.test.ts.)
import type { Page } from "playwright-core";
import { describe } from "vitest";
import authTexts from "../../web/src/i18n/texts/auth";
import languageTexts from "../../web/src/i18n/texts/language";
import { webBuildHas } from "../lib/paths.js";
import { expect, openApp, screenBuilt, test } from "./fixtures.js";

const auth = authTexts.texts;
const names = languageTexts.texts.en;

// The sign-in page carries the one language switch of the screens built so far.
const switchBuilt = screenBuilt("/login") && webBuildHas(auth.de["signIn.title"]!);

async function heading(page: Page): Promise<string> {
  return (await page.getByRole("heading", { level: 1 }).first().textContent())?.trim() ?? "";
}

describe.skipIf(!switchBuilt)("switching the language", () => {
  test("re-renders the open screen in the new language without a reload, keeping what was typed", async ({ page }) => {
    await openApp(page, "/login");
    await page.getByRole("heading", { name: auth.en["signIn.title"]! }).waitFor();
    expect(await page.evaluate(() => document.documentElement.lang)).toBe("en");
    const documents: string[] = [];
    page.on("request", (req) => {
      if (req.resourceType() === "document") documents.push(req.url());
    });
    await page.evaluate(() => ((window as unknown as { __samePage: boolean }).__samePage = true));
    await page.getByLabel(auth.en["signIn.email"]!).fill("someone@northwind.test");

    const cases = [
      ["de", names["name.de"]!, languageTexts.texts.de.label!],
      ["ru", names["name.ru"]!, languageTexts.texts.ru.label!],
      ["en", names["name.en"]!, languageTexts.texts.en.label!],
    ] as const;
    let label = languageTexts.texts.en.label!;
    for (const [language, name, nextLabel] of cases) {
      await page.getByRole("navigation", { name: label }).getByRole("button", { name, exact: true }).click();
      await expect.poll(() => heading(page)).toBe(auth[language]["signIn.title"]);
      await page.getByRole("button", { name: auth[language]["signIn.submit"]!, exact: true }).waitFor();
      const now = await page.evaluate(() => ({
        lang: document.documentElement.lang,
        stored: localStorage.getItem("corvane.locale"),
        samePage: (window as unknown as { __samePage?: boolean }).__samePage === true,
      }));
      expect(now).toEqual({ lang: language, stored: language, samePage: true });
      expect(await page.getByLabel(auth[language]["signIn.email"]!).inputValue()).toBe("someone@northwind.test");
      expect(
        await page.getByRole("navigation", { name: nextLabel }).getByRole("button", { name, exact: true }).getAttribute("aria-pressed"),
      ).toBe("true");
      label = nextLabel;
    }
    expect(documents).toEqual([]);
  });

  test("the chosen language is kept for the next load, and ?lang= wins over it", async ({ page }) => {
    await openApp(page, "/login");
    await page.getByRole("navigation", { name: languageTexts.texts.en.label! }).getByRole("button", { name: names["name.de"]!, exact: true }).click();
    await expect.poll(() => heading(page)).toBe(auth.de["signIn.title"]);
    await page.reload();
    await expect.poll(() => heading(page)).toBe(auth.de["signIn.title"]);
    expect(await page.evaluate(() => document.documentElement.lang)).toBe("de");
    await openApp(page, "/login?lang=ru");
    await expect.poll(() => heading(page)).toBe(auth.ru["signIn.title"]);
    expect(await page.evaluate(() => localStorage.getItem("corvane.locale"))).toBe("ru");
  });
});
