import { act, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { initTexts } from "@/i18n";
import { renderPage } from "@/test/render";
import { AuthHeading, AuthLayout } from "./layout";
import { qrPath } from "./qr-code";

afterEach(async () => {
  localStorage.clear();
  await act(() => initTexts("en"));
});

describe("sign-in page frame", () => {
  it("switches the language with buttons named in their own language", async () => {
    await initTexts("en");
    renderPage(
      <AuthLayout>
        <AuthHeading title="Page" />
      </AuthLayout>,
      { path: "/login" },
    );
    const nav = await screen.findByRole("navigation", { name: "Language" });
    const buttons = within(nav).getAllByRole("button");
    expect(buttons.map((button) => button.textContent)).toEqual(["Русский", "English", "Deutsch"]);
    expect(buttons.map((button) => button.getAttribute("aria-pressed"))).toEqual(["false", "true", "false"]);
    expect(screen.getByText("Brindlecast · Secure connection")).toBeInTheDocument();
    const panel = screen.getByRole("complementary", { name: "About Brindlecast" });
    expect(within(panel).getByText("All customer correspondence in one place")).toBeInTheDocument();
    expect(within(panel).getByText("Two-factor sign-in and permissions that deny anything not granted.")).toBeInTheDocument();

    await userEvent.setup().click(buttons[2]!);
    expect(await screen.findByRole("navigation", { name: "Sprache" })).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Deutsch" })).toHaveAttribute("aria-pressed", "true");
    expect(screen.getByText("Brindlecast · Sichere Verbindung")).toBeInTheDocument();
  });
});

describe("QR code", () => {
  it("draws the symbol inside a quiet border of two modules", () => {
    const { size, d } = qrPath("otpauth://totp/Brindlecast:ann%40northwind.test?secret=JBSWY3DPEHPK3PXP&issuer=Brindlecast");
    const squares = [...d.matchAll(/M(\d+) (\d+)h1v1h-1z/g)].map((match) => [Number(match[1]), Number(match[2])]);
    expect(squares.length).toBeGreaterThan(0);
    expect(d).toBe(squares.map(([x, y]) => `M${x} ${y}h1v1h-1z`).join(""));
    // Version sizes are 17 + 4 × version, plus the border on both sides.
    expect((size - 4 - 17) % 4).toBe(0);
    const coordinates = squares.flat();
    expect(Math.min(...coordinates)).toBe(2);
    expect(Math.max(...coordinates)).toBe(size - 3);
    // The finder pattern's corner at the top left of the symbol is dark.
    expect(d).toContain("M2 2h1v1h-1z");
  });
});
