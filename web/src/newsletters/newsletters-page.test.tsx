import { fireEvent, screen, waitFor } from "@testing-library/react";
import { toast } from "@/app-shell/toast";
import { initTexts } from "@/i18n";
import { renderPage } from "@/test/render";
import { serve } from "@/test/server";
import { NewslettersPage } from "./newsletters-page";

beforeAll(() => initTexts("en"));
afterEach(() => {
  vi.unstubAllGlobals();
  toast.dismiss();
});

const rule = { id: "r1", pattern: "shop.example", kind: "domain", verdict: "newsletter" };
const messages = () => toast.snapshot().map((shown) => shown.message);

describe("NewslettersPage", () => {
  it("keeps Add rule disabled for a pattern of spaces and sends the trimmed pattern", async () => {
    let rules: unknown[] = [];
    const server = serve({
      "GET /settings/newsletter-senders": () => ({ body: rules }),
      "POST /settings/newsletter-senders": () => {
        rules = [rule];
        return { body: { moved: 3 } };
      },
    });
    renderPage(<NewslettersPage />);
    await screen.findByText("No rules yet: newsletters are recognised by their headers.");
    const field = screen.getByLabelText("Address or domain");
    const add = screen.getByRole("button", { name: "Add rule" });
    fireEvent.change(field, { target: { value: "   " } });
    expect(add).toBeDisabled();
    fireEvent.change(field, { target: { value: "  Shop.example " } });
    fireEvent.click(add);
    await waitFor(() => expect(messages()).toEqual(["Rule saved, 3 tickets moved"]));
    expect(server.sent("POST /settings/newsletter-senders")[0]!.body).toEqual({ pattern: "Shop.example", verdict: "newsletter" });
    expect(field).toHaveValue("");
    expect(await screen.findByRole("list", { name: "Sender rules" })).toHaveTextContent("shop.exampledomainAlways a newsletter");
  });

  it("shows a 400 under the field until typing, and other failures as a toast", async () => {
    serve({
      "GET /settings/newsletter-senders": { body: [] },
      "POST /settings/newsletter-senders": [{ status: 400, body: { code: "invalid_pattern" } }, { status: 500, body: {} }],
    });
    renderPage(<NewslettersPage />);
    const field = await screen.findByLabelText("Address or domain");
    fireEvent.change(field, { target: { value: "not a pattern" } });
    fireEvent.click(screen.getByRole("button", { name: "Add rule" }));
    expect(await screen.findByText("Enter an email address or a domain")).toBeVisible();
    expect(field).toHaveAttribute("aria-invalid", "true");
    expect(messages()).toEqual([]);
    fireEvent.change(field, { target: { value: "news@shop.example" } });
    expect(screen.queryByText("Enter an email address or a domain")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Add rule" }));
    await waitFor(() => expect(messages()).toEqual(["Could not change it. Please try again."]));
    expect(field).toHaveValue("news@shop.example");
  });

  it("removes a rule and says the moved tickets stay", async () => {
    let rules: unknown[] = [rule];
    const server = serve({
      "GET /settings/newsletter-senders": () => ({ body: rules }),
      "DELETE /settings/newsletter-senders/r1": () => {
        rules = [];
        return { status: 204 };
      },
    });
    renderPage(<NewslettersPage />);
    fireEvent.click(await screen.findByRole("button", { name: "Remove the rule for shop.example" }));
    await waitFor(() => expect(messages()).toEqual(["Rule removed. Tickets it moved stay where they are."]));
    await screen.findByText("No rules yet: newsletters are recognised by their headers.");
    expect(server.count("DELETE /settings/newsletter-senders/r1")).toBe(1);
  });

  it("says when the rules cannot be loaded", async () => {
    serve({ "GET /settings/newsletter-senders": { status: 500, body: {} } });
    renderPage(<NewslettersPage />);
    expect(await screen.findByRole("alert")).toHaveTextContent("Could not load the rules.");
  });
});
