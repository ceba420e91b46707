import { fireEvent, screen, waitFor } from "@testing-library/react";
import { toast } from "@/app-shell/toast";
import { initTexts } from "@/i18n";
import { getSettingsTrash } from "@/public";
import { renderPage } from "@/test/render";
import { serve } from "@/test/server";
import { trashDaysOf } from "./model";
import { TrashSettingsPage } from "./trash-settings-page";

beforeAll(() => initTexts("en"));
afterEach(() => {
  vi.unstubAllGlobals();
  toast.dismiss();
});

describe("trashDaysOf", () => {
  it.each([
    ["1", 1],
    ["365", 365],
    [" 14 ", 14],
    ["0", null],
    ["366", null],
    ["7.5", null],
    ["-3", null],
    ["1e2", null],
    ["", null],
  ])("reads %j as %j", (text, days) => {
    expect(trashDaysOf(text)).toBe(days);
  });
});

const settings = { trash_days: 14, manual_purge: true };
const adminProfile = { "GET /profiles/mine": { body: { id: null, rights: null } } };

describe("TrashSettingsPage", () => {
  it.each(["0", "366", "7.5"])("refuses %s days before sending", async (days) => {
    const server = serve({ ...adminProfile, "GET /settings/trash": { body: settings }, "PUT /settings/trash": { body: settings } });
    renderPage(<TrashSettingsPage role="admin" />);
    const field = await screen.findByLabelText("Days to keep tickets in trash");
    await waitFor(() => expect(field).toHaveValue(14));
    fireEvent.change(field, { target: { value: days } });
    fireEvent.click(screen.getByRole("button", { name: "Save trash settings" }));
    expect(await screen.findByText("Enter a retention period from 1 to 365 days")).toBeVisible();
    expect(field).toHaveAttribute("aria-invalid", "true");
    expect(server.count("PUT /settings/trash")).toBe(0);
    fireEvent.change(field, { target: { value: "20" } });
    expect(screen.queryByText("Enter a retention period from 1 to 365 days")).toBeNull();
  });

  it("saves both values, takes the answer into the cache and shows a 400 under the field", async () => {
    const server = serve({
      ...adminProfile,
      "GET /settings/trash": { body: settings },
      "PUT /settings/trash": [{ body: { trash_days: 60, manual_purge: false } }, { status: 400, body: { code: "invalid", detail: "no" } }],
    });
    const { queryClient } = renderPage(<TrashSettingsPage role="admin" />);
    const field = await screen.findByLabelText("Days to keep tickets in trash");
    await waitFor(() => expect(field).toHaveValue(14));
    fireEvent.change(field, { target: { value: "60" } });
    fireEvent.click(screen.getByLabelText("Allow manual permanent deletion"));
    fireEvent.click(screen.getByRole("button", { name: "Save trash settings" }));
    await waitFor(() => expect(toast.snapshot().map((shown) => shown.message)).toEqual(["Trash settings saved"]));
    expect(server.sent("PUT /settings/trash")[0]!.body).toEqual({ trash_days: 60, manual_purge: false });
    expect(queryClient.getQueryData(getSettingsTrash.queryKey())).toEqual({ trash_days: 60, manual_purge: false });
    expect(screen.getByLabelText("Allow manual permanent deletion")).not.toBeChecked();
    fireEvent.click(screen.getByRole("button", { name: "Save trash settings" }));
    expect(await screen.findByText("Enter a retention period from 1 to 365 days")).toBeVisible();
  });

  it("shows the alert when the settings cannot be loaded", async () => {
    serve({ ...adminProfile, "GET /settings/trash": { status: 500, body: {} } });
    renderPage(<TrashSettingsPage role="admin" />);
    expect(await screen.findByRole("alert")).toHaveTextContent("Could not save trash settings");
  });

  it("renders nothing and asks nothing without the right", async () => {
    const server = serve({ "GET /profiles/mine": { body: { id: "p", rights: [{ right: "tickets.view", scope: "all" }] } } });
    const { container } = renderPage(<TrashSettingsPage role="agent" />);
    await waitFor(() => expect(server.count("GET /profiles/mine")).toBeGreaterThan(0));
    expect(container).toBeEmptyDOMElement();
    expect(server.count("GET /settings/trash")).toBe(0);
  });
});
