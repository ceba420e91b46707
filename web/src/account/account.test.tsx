import type { QueryClient } from "@tanstack/react-query";
import { act, renderHook, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { setUpAppTests } from "@/test/app";
import { newQueryClient, Providers, renderPage } from "@/test/render";
import { serve } from "@/test/server";
import { AccountPage } from "./account-page";
import { mailLanguageEnabled, settingsForLanguage, useNotificationSettings, type NotificationSettings } from "./notifications";

let client: QueryClient;
setUpAppTests((fresh) => (client = fresh));

describe("notification settings rules", () => {
  const daily: NotificationSettings = { digest: "daily", locale: "de" };
  it.each([
    ["the language they already use", daily, "de", null],
    ["another language", daily, "en", { digest: "daily", locale: "en" }],
    ["settings not loaded", undefined, "ru", null],
  ] as const)("for %s saves %j", (_, settings, language, expected) => {
    expect(settingsForLanguage(settings, language)).toEqual(expected);
  });

  it.each([
    [{ digest: "off", locale: "de" }, false, false],
    [{ digest: "hourly", locale: "de" }, false, true],
    [{ digest: "daily", locale: "de" }, true, false],
  ] as const)("%j while saving %j: mail language enabled %j", (settings, saving, enabled) => {
    expect(mailLanguageEnabled(settings, saving)).toBe(enabled);
  });
});

const user = { id: "u-1", name: "Nora", email: "nora@northwind.test", role: "agent" };

describe("notification settings saving", () => {
  it("keeps the key for a retry and renews it after a success, so the same settings saved again act again", async () => {
    const server = serve({
      "GET /me/notification-settings": { body: { digest: "off", locale: "en" } },
      "PUT /me/notification-settings": [new TypeError("Failed to fetch"), { body: { digest: "daily", locale: "en" } }, { body: { digest: "daily", locale: "en" } }],
    });
    const own = newQueryClient();
    const { result } = renderHook(() => useNotificationSettings(), { wrapper: ({ children }) => <Providers client={own}>{children}</Providers> });
    await waitFor(() => expect(result.current.shown).toEqual({ digest: "off", locale: "en" }));
    const daily: NotificationSettings = { digest: "daily", locale: "en" };
    for (const [index, outcome] of (["failed", "saved", "saved"] as const).entries()) {
      act(() => result.current.save(daily));
      await waitFor(() => expect(server.count("PUT /me/notification-settings")).toBe(index + 1));
      await waitFor(() => expect({ saving: result.current.saving, outcome: result.current.outcome }).toEqual({ saving: false, outcome }));
      // Between the last two, the settings were put back elsewhere; saving them again must act.
      if (outcome === "saved") own.setQueryData(["/me/notification-settings"], { digest: "off", locale: "en" });
    }
    const keys = server.sent("PUT /me/notification-settings").map((request) => request.headers.get("idempotency-key"));
    expect(keys).toHaveLength(3);
    expect(keys[1]).toBe(keys[0]);
    expect(keys[2]).not.toBe(keys[1]);
  });
});

describe("account page", () => {
  it("shows the cards in order, ends another session and offers no end for the current one", async () => {
    const sessions = {
      sessions: [
        { id: "s-1", client: "web", created_at: "2026-03-01T10:00:00Z", current: true },
        { id: "s-2", client: "desktop", device_label: "Office PC", created_at: "2026-03-02T10:00:00Z", current: false },
        { id: "s-3", client: "mobile", created_at: "2026-03-03T10:00:00Z", current: false },
      ],
    };
    const server = serve({
      "GET /mail-accounts": { body: { mail_accounts: [{ id: "m-1", address: "help@northwind.test", status: "degraded" }, { id: "m-2", address: "x@northwind.test", status: "odd" }] } },
      "GET /auth/sessions": { body: sessions },
      "GET /auth/totp": { body: { enabled: true } },
      "GET /me/notification-settings": { body: { digest: "off", locale: "en" } },
      "DELETE /auth/sessions/s-2": { status: 204 },
    });
    renderPage(<AccountPage user={user} />, { queryClient: client });
    expect(await screen.findByRole("heading", { name: "Hello, Nora" })).toBeInTheDocument();
    const titles = screen.getAllByText(/^(Mailboxes|Active sessions|Two-factor sign-in|Interface language|Email notifications)$/).map((node) => node.textContent);
    expect(titles).toEqual(["Mailboxes", "Active sessions", "Two-factor sign-in", "Interface language", "Email notifications"]);
    expect(await screen.findByText("Sign-in error")).toBeInTheDocument();
    expect(screen.getByText("Disabled")).toBeInTheDocument();
    expect(await screen.findByText("On: signing in asks for a code from the app.")).toBeInTheDocument();
    const current = (await screen.findByText("This device")).closest("li")!;
    expect(within(current).queryByRole("button")).toBeNull();
    expect(screen.getByText("Office PC")).toBeInTheDocument();
    expect(screen.getByText("Brindlecast for phone")).toBeInTheDocument();
    await userEvent.setup().click(screen.getByRole("button", { name: "End: Office PC" }));
    await waitFor(() => expect(server.count("DELETE /auth/sessions/s-2")).toBe(1));
    await waitFor(() => expect(server.count("GET /auth/sessions")).toBeGreaterThan(1));
    expect(screen.getByText("Notifications stay in the bell only.")).toBeInTheDocument();
  });

  it("embeds the two-factor set-up when it is off, and cancelling closes it", async () => {
    const server = serve({
      "GET /mail-accounts": { body: { mail_accounts: [] } },
      "GET /auth/sessions": { body: { sessions: [] } },
      "GET /auth/totp": { body: { enabled: false } },
      "GET /me/notification-settings": { status: 500, body: { code: "internal" } },
      "POST /auth/totp/setup": { body: { uri: "otpauth://totp/Corvane:nora?secret=JBSWY3DPEHPK3PXP", secret: "JBSWY3DPEHPK3PXP" } },
    });
    renderPage(<AccountPage user={user} />, { queryClient: client });
    expect(await screen.findByText("No mailboxes are available to you yet. An administrator grants access.")).toBeInTheDocument();
    expect(await screen.findByText("The notification settings could not be loaded.")).toBeInTheDocument();
    const u = userEvent.setup();
    await u.click(await screen.findByRole("button", { name: "Turn on" }));
    await waitFor(() => expect(server.count("POST /auth/totp/setup")).toBe(1));
    await u.click(await screen.findByRole("button", { name: "Cancel" }));
    expect(await screen.findByRole("button", { name: "Turn on" })).toBeInTheDocument();
  });
});
