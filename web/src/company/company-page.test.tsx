import { fireEvent, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import type { QueryClient } from "@tanstack/react-query";
import { toast } from "@/app-shell/toast";
import type { SessionUser } from "@/start/session";
import { setUpAppTests } from "@/test/app";
import { renderPage } from "@/test/render";
import { serve, type Script } from "@/test/server";
import { CompanyPage } from "./company-page";

let client: QueryClient;
setUpAppTests((fresh) => (client = fresh));

const admin: SessionUser = { id: "u1", name: "Ann Admin", email: "ann@x.test", role: "admin" };
const agent: SessionUser = { ...admin, role: "agent" };

const record = {
  timezone: "Europe/Paris",
  remote_images: "ask",
  max_message_bytes: 10_000_000,
  shared_file_days: 14,
  ai_enabled: false,
  legal_check_enabled: true,
};

function script(extra: Script = {}): Script {
  return {
    "GET /profiles/mine": { body: { id: null, rights: null } },
    "GET /tenant/settings": { body: record },
    "GET /tenant/trusted-senders": { body: { senders: [{ id: "s1", value: "supplier.example" }] } },
    ...extra,
  };
}

const show = (user: SessionUser) => renderPage(<CompanyPage user={user} />, { queryClient: client, strict: false });

describe("company settings page", () => {
  it("asks for nothing before the rights are known, and nothing at all without the right", async () => {
    let answer!: () => void;
    const server = serve(
      script({
        "GET /profiles/mine": () =>
          new Promise((resolve) => (answer = () => resolve({ body: { id: "p", rights: [{ right: "tenant.edit", scope: "own" }] } }))),
      }),
      { timerTurn: true },
    );
    show(agent);
    await waitFor(() => expect(answer).toBeTypeOf("function"));
    expect(server.requests.map((r) => r.path)).toEqual(["/profiles/mine"]);
    answer();
    await waitFor(() => expect(screen.queryByRole("status")).toBeNull());
    expect(server.requests.map((r) => r.path)).toEqual(["/profiles/mine"]);
  });

  it("shows the saved megabytes rounded and sends the limits with the saved zone", async () => {
    const server = serve(script({ "PUT /tenant/settings": ({ body }) => ({ body: { ...record, ...(body as object) } }) }), {
      timerTurn: true,
    });
    show(admin);
    const megabytes = await screen.findByLabelText("Largest reply, MB");
    expect(megabytes).toHaveValue(10);
    const save = screen.getByRole("button", { name: "Save limits" });
    for (const [mb, days, enabled] of [["0", "14", false], ["51", "14", false], ["10", "91", false], ["2.5", "14", false], ["10", "30", true]] as const) {
      fireEvent.change(megabytes, { target: { value: mb } });
      fireEvent.change(screen.getByLabelText("Days a file link works"), { target: { value: days } });
      if (enabled) expect(save).toBeEnabled();
      else expect(save).toBeDisabled();
    }
    await userEvent.click(save);
    await waitFor(() => expect(server.count("PUT /tenant/settings")).toBe(1));
    expect(server.sent("PUT /tenant/settings")[0]!.body).toStrictEqual({
      timezone: "Europe/Paris",
      max_message_bytes: 10_485_760,
      shared_file_days: 30,
    });
    await waitFor(() => expect(toast.snapshot().map((entry) => entry.message)).toContain("Company settings saved."));
  });

  it("shows a switch's new value while saving and returns it when the save fails, with the Arbiscan warning meanwhile", async () => {
    let fail!: () => void;
    const server = serve(
      script({
        "PUT /tenant/settings": () => new Promise((resolve) => (fail = () => resolve({ status: 500, body: { code: "internal" } }))),
      }),
      { timerTurn: true },
    );
    show(admin);
    const ai = await screen.findByRole("checkbox", { name: "Let agents translate letters and draft replies" });
    expect(screen.getByText("While the company’s AI is off, Arbiscan does not work.")).toBeInTheDocument();
    await userEvent.click(ai);
    await waitFor(() => expect(fail).toBeTypeOf("function"));
    expect(ai).toBeChecked();
    expect(ai).toBeDisabled();
    expect(screen.queryByText("While the company’s AI is off, Arbiscan does not work.")).toBeNull();
    expect(server.sent("PUT /tenant/settings")[0]!.body).toStrictEqual({ timezone: "Europe/Paris", ai_enabled: true });
    fail();
    await screen.findByText("Could not save company settings.");
    expect(ai).not.toBeChecked();
    expect(ai).toBeEnabled();
    expect(toast.snapshot()).toEqual([]);
  });

  it("shows an unknown time zone under the field, and a refused domain under its field", async () => {
    serve(
      script({
        "PUT /tenant/settings": { status: 400, body: { code: "invalid_request" } },
        "POST /tenant/trusted-senders": { status: 400, body: { code: "invalid_request" } },
      }),
      { timerTurn: true },
    );
    show(admin);
    await userEvent.click(await screen.findByRole("button", { name: "Save settings" }));
    await screen.findByText("Unknown time zone");
    await userEvent.type(screen.getByLabelText("Domain"), "not a domain");
    await userEvent.click(screen.getByRole("button", { name: "Add" }));
    await screen.findByText("This is not a domain. Enter it like supplier.example.");
    expect(toast.snapshot()).toEqual([]);
  });
});
