import { fireEvent, screen, waitFor, within } from "@testing-library/react";
import { initTexts } from "@/i18n";
import { renderPage } from "@/test/render";
import { serve } from "@/test/server";
import { TicketLegalHold, ticketHoldsInForce } from "./legal-hold";

const ticket = "t-1";
const at = "2026-03-02T10:00:00Z";
const onTicket = { id: "h-1", reason: "Case 4 O 112/26", ticket_id: ticket, created_at: at, released_at: null };
const company = { id: "h-2", reason: "Tax audit 2026", ticket_id: null, created_at: at, released_at: null };
const released = { id: "h-3", reason: "Old case", ticket_id: ticket, created_at: at, released_at: "2026-03-03T10:00:00Z" };
const everything = { rights: [{ right: "privacy.edit", scope: "all" }] };

beforeAll(async () => {
  await initTexts("en");
});

describe("ticket holds in force", () => {
  it.each([
    ["none", [], []],
    ["a released hold drops out", [released], []],
    ["a hold on this ticket may be released", [onTicket], [["h-1", true]]],
    ["a company hold is shown but not released from a ticket", [company], [["h-2", false]]],
    ["both, in the server's order", [company, released, onTicket], [["h-2", false], ["h-1", true]]],
  ] as const)("%s", (_name, holds, expected) => {
    expect(ticketHoldsInForce(holds, ticket).map(({ hold, mayRelease }) => [hold.id, mayRelease])).toEqual(expected);
  });
});

describe("the reader's legal-hold section", () => {
  it("asks for nothing and shows nothing without privacy.edit", async () => {
    const api = serve({ "GET /profiles/mine": { body: { rights: [{ right: "tickets.delete", scope: "all" }] } } });
    const { container, queryClient } = renderPage(<TicketLegalHold ticket={ticket} role="agent" />);
    // Once the profile has settled the section knows the right is missing.
    await waitFor(() => expect(queryClient.getQueryState(["/profiles/mine"])?.status).toBe("success"));
    expect(api.count("GET /legal-holds")).toBe(0);
    expect(container.querySelector("[data-legal-hold]")).toBeNull();
  });

  it("lists the holds in force with the held text; only the ticket's own hold has Release", async () => {
    const api = serve({
      "GET /profiles/mine": { body: everything },
      "GET /legal-holds": { body: { items: [onTicket, company, released] } },
    });
    renderPage(<TicketLegalHold ticket={ticket} role="admin" />);
    await screen.findByText("The ticket is held: it cannot be purged and its mail is not deleted at the end of its term.");
    expect(api.sent("GET /legal-holds")[0]!.query.get("ticket_id")).toBe(ticket);
    const rows = screen.getAllByRole("listitem");
    expect(rows).toHaveLength(2);
    expect(within(rows[0]!).getByText("Case 4 O 112/26")).toBeInTheDocument();
    expect(within(rows[0]!).getByRole("button", { name: "Release" })).toBeInTheDocument();
    expect(within(rows[1]!).getByText(/^whole company, since /)).toBeInTheDocument();
    expect(within(rows[1]!).queryByRole("button", { name: "Release" })).toBeNull();
    expect(screen.queryByText("Old case")).toBeNull();
  });

  it("without a hold shows the hint; a placed hold carries the ticket and the list is read again", async () => {
    let holds: object[] = [];
    const api = serve({
      "GET /profiles/mine": { body: everything },
      "GET /legal-holds": () => ({ body: { items: holds } }),
      "POST /legal-holds": (request) => {
        holds = [{ ...onTicket, reason: (request.body as { reason: string }).reason }];
        return { status: 201, body: holds[0] };
      },
    });
    renderPage(<TicketLegalHold ticket={ticket} role="admin" />);
    await screen.findByText("A legal hold keeps the ticket from being purged and its mail from being deleted at the end of its term.");
    fireEvent.click(screen.getByRole("button", { name: "Hold ticket" }));
    fireEvent.change(screen.getByRole("textbox", { name: "Reason" }), { target: { value: "  Case 7  " } });
    fireEvent.click(screen.getByRole("button", { name: "Place legal hold" }));
    await screen.findByText("The ticket is held: it cannot be purged and its mail is not deleted at the end of its term.");
    expect(api.sent("POST /legal-holds").map((r) => r.body)).toEqual([{ reason: "Case 7", ticket_id: ticket }]);
    expect(screen.getByText("Case 7")).toBeInTheDocument();
    expect(api.sent("GET /legal-holds").every((r) => r.query.get("ticket_id") === ticket)).toBe(true);
  });

  it("a failed load says so in place", async () => {
    serve({ "GET /profiles/mine": { body: everything }, "GET /legal-holds": { status: 500, body: { code: "internal" } } });
    renderPage(<TicketLegalHold ticket={ticket} role="admin" />);
    expect(await screen.findByRole("alert")).toHaveTextContent("Legal holds could not be loaded.");
  });
});
