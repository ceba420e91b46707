import { screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { initTexts } from "@/i18n";
import { renderPage } from "@/test/render";
import { serve, type Script } from "@/test/server";
import { AttachmentsView } from "./attachments-view";

beforeAll(async () => {
  await initTexts("en");
});
afterEach(() => vi.unstubAllGlobals());

const LIST = "GET /tickets/t1/messages/m1/attachments";
const FILE = "GET /tickets/t1/messages/m1/attachments/a1";
const file = (extra: Record<string, unknown> = {}) => ({ id: "a1", filename: "report.pdf", content_type: "application/pdf", size: 2048, scan: "clean", is_inline: false, ...extra });
const problem = (status: number, code: string) => ({ status, body: { code, title: "x" }, headers: { "content-type": "application/problem+json" } });

function show(script: Script, strict = true) {
  const server = serve({ "GET /profiles/mine": { body: { download_extensions: ["*"] } }, ...script });
  renderPage(<AttachmentsView ticket="t1" message="m1" />, { strict });
  return { server, u: userEvent.setup() };
}

describe("attachments view", () => {
  it.each([
    ["file_pending", 409, "This file is still being scanned. Try again later."],
    ["file_blocked", 403, "The antivirus blocked this file. It cannot be downloaded."],
    ["not_found", 404, "The file was deleted or you no longer have access."],
    ["message_erased", 410, "The file was deleted or you no longer have access."],
    ["file_unavailable", 503, "The file is temporarily unavailable. Try again."],
    ["file_too_large", 413, "This file exceeds the size limit."],
    ["extension_not_allowed", 403, "Your profile does not allow downloading such files."],
    ["something_else", 500, "Could not retrieve the file. Try again."],
  ])("tells %s apart when a file cannot be fetched", async (code, status, text) => {
    const { u } = show({ [LIST]: { body: { attachments: [file()] } }, [FILE]: problem(status, code) });
    await u.click(await screen.findByRole("button", { name: "Download report.pdf" }));
    expect(await screen.findByRole("alert")).toHaveTextContent(text);
  });

  it.each([
    ["a name the profile refuses", { filename: "tool.exe" }, ["pdf"], "Your profile does not allow downloading such files."],
    ["a name without an extension", { filename: "README" }, ["pdf"], "Your profile does not allow downloading such files."],
    ["an infected file", { scan: "infected" }, ["*"], "Blocked by antivirus"],
    ["a file that could not be scanned", { scan: "unscannable" }, ["*"], "Could not scan this file"],
    ["a file still being scanned", { scan: "pending" }, ["*"], "Antivirus scan pending"],
  ])("keeps both buttons off for %s", async (_, extra, extensions, note) => {
    const name = (extra as { filename?: string }).filename ?? "report.pdf";
    show({
      [LIST]: { body: { attachments: [file({ ...extra, content_type: "application/pdf" })] } },
      "GET /profiles/mine": { body: { download_extensions: extensions } },
    });
    await screen.findByText(note);
    await waitFor(() => expect(screen.getByRole("button", { name: `Download ${name}` })).toBeDisabled());
    expect(screen.getByRole("button", { name: `Open ${name}` })).toBeDisabled();
  });

  it("names files without reordering controls and offers Open only for previewable types", async () => {
    show({
      [LIST]: {
        body: {
          attachments: [
            file({ id: "a1", filename: "invoice\u202Efdp.exe", content_type: "application/octet-stream" }),
            file({ id: "a2", filename: "", content_type: "image/png", is_inline: true }),
          ],
        },
      },
    });
    await screen.findByText("invoicefdp.exe");
    expect(screen.queryByRole("button", { name: "Open invoicefdp.exe" })).toBeNull();
    expect(screen.getByRole("button", { name: "Open Unnamed attachment" })).toBeInTheDocument();
    expect(screen.getByText("Inline image")).toBeInTheDocument();
  });

  it("shows a failed list with a retry, and an empty one", async () => {
    // Outside strict mode, whose second mount would ask again for a list that failed.
    const { server, u } = show({ [LIST]: problem(500, "internal") }, false);
    await screen.findByText("Could not load attachments.");
    expect(server.count(LIST)).toBe(1);
    server.set(LIST, { body: { attachments: [] } });
    await u.click(screen.getByRole("button", { name: "Retry" }));
    await screen.findByText("Attachment files are unavailable.");
  });
});
