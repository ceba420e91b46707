import { act, render, screen } from "@testing-library/react";
import { useTranslation } from "react-i18next";
import { chooseLanguage, i18n, initTexts, languageStorageKey, setLanguage, useLanguage } from "./index";

describe("chooseLanguage", () => {
  const cases: {
    name: string;
    search: string;
    stored: string | null;
    browser: string[];
    expected: string;
    storedAfter: string | null;
  }[] = [
    { name: "lang parameter wins over the stored choice and is stored", search: "?lang=de", stored: "en", browser: ["en-US"], expected: "de", storedAfter: "de" },
    { name: "unsupported lang parameter is ignored", search: "?lang=fr", stored: "en", browser: ["de"], expected: "en", storedAfter: "en" },
    { name: "lang parameter is taken as written", search: "?lang=DE", stored: null, browser: [], expected: "ru", storedAfter: null },
    { name: "lang parameter equal to the stored one", search: "?lang=ru", stored: "ru", browser: ["de"], expected: "ru", storedAfter: "ru" },
    { name: "stored choice over the browser", search: "", stored: "de", browser: ["en-GB"], expected: "de", storedAfter: "de" },
    { name: "unsupported stored value is passed over", search: "", stored: "fr", browser: ["en"], expected: "en", storedAfter: "fr" },
    { name: "browser with a region", search: "", stored: null, browser: ["de-AT"], expected: "de", storedAfter: null },
    { name: "first supported browser language, any case", search: "", stored: null, browser: ["fr-FR", "EN-gb", "de"], expected: "en", storedAfter: null },
    { name: "French only falls back to Russian", search: "", stored: null, browser: ["fr-FR"], expected: "ru", storedAfter: null },
    { name: "nothing at all", search: "", stored: null, browser: [], expected: "ru", storedAfter: null },
  ];

  afterEach(() => {
    vi.restoreAllMocks();
    window.history.replaceState(null, "", "/");
    localStorage.clear();
  });

  it.each(cases)("$name", ({ search, stored, browser, expected, storedAfter }) => {
    window.history.replaceState(null, "", `/${search}`);
    if (stored !== null) localStorage.setItem(languageStorageKey, stored);
    vi.spyOn(window.navigator, "languages", "get").mockReturnValue(browser);
    vi.spyOn(window.navigator, "language", "get").mockReturnValue(browser[0] ?? "");
    const setItem = vi.spyOn(Storage.prototype, "setItem");
    expect(chooseLanguage()).toBe(expected);
    expect(localStorage.getItem(languageStorageKey)).toBe(storedAfter);
    if (storedAfter === stored) expect(setItem).not.toHaveBeenCalled();
  });

  it("survives storage that refuses access", () => {
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new DOMException("denied", "SecurityError");
    });
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new DOMException("denied", "SecurityError");
    });
    vi.spyOn(window.navigator, "languages", "get").mockReturnValue(["de-CH"]);
    expect(chooseLanguage()).toBe("de");
    window.history.replaceState(null, "", "/?lang=en");
    expect(chooseLanguage()).toBe("en");
  });
});

describe("texts", () => {
  beforeAll(async () => {
    await initTexts("ru");
  });

  afterEach(async () => {
    await i18n.changeLanguage("ru");
  });

  it("start in the given language and set the document language", () => {
    expect(i18n.language).toBe("ru");
    expect(document.documentElement.lang).toBe("ru");
    expect(i18n.t("notFound.title")).toBe("Такой страницы нет");
  });

  const plurals: [number, string, string][] = [
    [1, "1 письмо", "1 message"],
    [2, "2 письма", "2 messages"],
    [5, "5 писем", "5 messages"],
    [11, "11 писем", "11 messages"],
    [21, "21 письмо", "21 messages"],
    [22, "22 письма", "22 messages"],
    [25, "25 писем", "25 messages"],
  ];

  it.each(plurals)("inbox.messages with %i", (count, russian, english) => {
    expect(i18n.t("inbox.messages", { count, lng: "ru" })).toBe(russian);
    expect(i18n.t("inbox.messages", { count, lng: "en" })).toBe(english);
  });

  it("keeps the exact case for zero", () => {
    expect(i18n.t("mailboxes.file.done", { count: 0, lng: "en" })).toBe("No unsorted tickets");
    expect(i18n.t("mailboxes.file.done", { count: 0, lng: "ru" })).toBe("Неразобранных обращений нет");
    expect(i18n.t("mailboxes.file.done", { count: 0, lng: "de" })).toBe("Keine unsortierten Tickets");
    expect(i18n.t("mailboxes.file.done", { count: 1, lng: "en" })).toBe("1 ticket moved");
    expect(i18n.t("mailboxes.file.done", { count: 3, lng: "ru" })).toBe("3 обращения перемещены");
  });

  it("insert values without escaping them", () => {
    expect(i18n.t("download.saved", { name: "<b>a&b</b>.pdf", lng: "en" })).toBe("«<b>a&b</b>.pdf» saved to Downloads");
    expect(i18n.t("toast.retryAfter", { seconds: 30, lng: "en" })).toBe("The server is busy. We’ll retry in 30 sec.");
  });

  it("use flat keys, fall back to English and show a missing key as itself", () => {
    // A key that is also the prefix of other keys keeps its own text.
    expect(i18n.t("history.depth", { lng: "en" })).toBe("Depth of history");
    expect(i18n.t("history.depth.30", { lng: "en" })).toBe("30 days");
    expect(i18n.t("history.depth", { lng: "de" })).toBe("Tiefe des Verlaufs");
    i18n.addResource("en", "translation", "history.import", "Import");
    expect(i18n.t("history.import")).toBe("Import");
    expect(i18n.t("people.language.xx")).toBe("people.language.xx");
  });

  it("re-render mounted components when the language is switched, and remember it", async () => {
    function Probe() {
      const { t } = useTranslation();
      const language = useLanguage();
      return (
        <p>
          {t("notFound.title")} ({language})
        </p>
      );
    }
    const { unmount } = render(<Probe />);
    expect(screen.getByText("Такой страницы нет (ru)")).toBeInTheDocument();
    await act(() => setLanguage("en"));
    expect(screen.getByText("This page does not exist (en)")).toBeInTheDocument();
    expect(document.documentElement.lang).toBe("en");
    expect(localStorage.getItem(languageStorageKey)).toBe("en");
    await act(() => setLanguage("de"));
    expect(screen.getByText("Diese Seite gibt es nicht (de)")).toBeInTheDocument();
    unmount();
  });
});
