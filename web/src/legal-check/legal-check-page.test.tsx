import { screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import type { QueryClient } from "@tanstack/react-query";
import { useState } from "react";
import { toast } from "@/app-shell";
import { setUpAppTests } from "@/test/app";
import { renderPage } from "@/test/render";
import { serve } from "@/test/server";
import { LegalCheckPage } from "./legal-check-page";
import type { LegalCheckSearch } from "./model";

let client: QueryClient;
setUpAppTests((fresh) => (client = fresh));

const emptyList = { "GET /legal-checks": { body: { items: [], next_cursor: null } }, "GET /users": { body: { users: [] } } };

function Screen({ initial, changes }: { initial: LegalCheckSearch; changes: LegalCheckSearch[] }) {
  const [search, setSearch] = useState(initial);
  return <LegalCheckPage search={search} onChange={(next) => { changes.push(next); setSearch(next); }} />;
}

function renderScreen(initial: LegalCheckSearch = {}) {
  const changes: LegalCheckSearch[] = [];
  renderPage(<Screen initial={initial} changes={changes} />, { queryClient: client });
  return changes;
}

describe("starting an analysis", () => {
  it.each([
    [409, "legal_check_running", "An analysis of this address is already running — wait for it."],
    [400, "legal_check_disabled", "Arbiscan is turned off for the company."],
    [422, "no_correspondence", "There is no letter with this address."],
    [400, "ai_disabled", "AI is off in the company settings"],
    [503, "ai_unavailable", "AI is unavailable now, try later"],
    [403, "forbidden", "You have no access to Arbiscan."],
    [400, "invalid", "Check the address and the comment (up to 10,000 characters)."],
    [500, "internal", "The analysis could not start. Try again."],
  ])("a %i %s answer reads %j", async (status, code, text) => {
    const server = serve({ ...emptyList, "POST /legal-checks": { status, body: { type: "about:blank", title: "x", status, code } } });
    renderScreen({ email: "a@b.de" });
    await userEvent.setup().click(await screen.findByRole("button", { name: "Start analysis" }));
    expect(await screen.findByText(text)).toBeInTheDocument();
    expect(server.sent("POST /legal-checks").map((r) => r.body)).toEqual([{ email: "a@b.de", language: "en" }]);
  });

  it("opens the started analysis and drops the prefill", async () => {
    serve({
      ...emptyList,
      "POST /legal-checks": { status: 201, body: { id: "n1", email: "a@b.de", status: "running", language: "en" } },
      "GET /legal-checks/n1": { body: { id: "n1", email: "a@b.de", status: "running", language: "en" } },
    });
    const changes = renderScreen({ email: "a@b.de", risk: "high" });
    await userEvent.setup().click(await screen.findByRole("button", { name: "Start analysis" }));
    expect(await screen.findByText("Analysing…")).toBeInTheDocument();
    expect(changes.at(-1)).toEqual({ email: undefined, check: "n1", risk: "high" });
  });
});

describe("an open analysis", () => {
  it("that failed without a code says the AI did not answer", async () => {
    serve({ ...emptyList, "GET /legal-checks/f1": { body: { id: "f1", email: "a@b.de", status: "failed", language: "en" } } });
    renderScreen({ check: "f1" });
    expect(await screen.findByText("The AI did not answer, or not as a report. Start the analysis again later.")).toBeInTheDocument();
    expect(screen.queryByRole("button", { name: "Download PDF" })).toBeNull();
  });

  it("shows an unknown law as not determined, AI addresses only when http(s), and a failing copy as a toast", async () => {
    serve({
      ...emptyList,
      "GET /legal-checks/r1": {
        body: {
          id: "r1", email: "a@b.de", status: "ready", language: "en", sources: [],
          report: {
            risk: "low", law: { country: "ZZ" },
            issues: [{ title: "T", norms: [{ citation: "Bad", url: "javascript:alert(1)" }, { citation: "Good", url: "https://example.org/" }] }],
            reply: { text: "Hello <b>there</b>" },
          },
        },
      },
    });
    renderScreen({ check: "r1" });
    expect(await screen.findByText("not determined")).toBeInTheDocument();
    expect(screen.getByRole("link", { name: "Good" })).toHaveAttribute("rel", "noopener noreferrer");
    expect(screen.queryByRole("link", { name: "Bad" })).toBeNull();
    expect(screen.getByText("Hello <b>there</b>")).toBeInTheDocument();
    const u = userEvent.setup();
    const writeText = vi.fn(() => Promise.reject(new Error("refused")));
    Object.defineProperty(navigator, "clipboard", { value: { writeText }, configurable: true });
    await u.click(screen.getByRole("button", { name: "Copy" }));
    expect(writeText).toHaveBeenCalledWith("Hello <b>there</b>");
    await waitFor(() => expect(toast.snapshot().map((entry) => entry.message)).toContain("Could not copy"));
  });
});
