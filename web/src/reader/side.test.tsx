import { waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { initTexts } from "@/i18n";
import { renderPage } from "@/test/render";
import { serve } from "@/test/server";
import { UploadButton } from "./side";

beforeAll(async () => {
  await initTexts("en");
});
afterEach(() => vi.unstubAllGlobals());

describe("the reader's upload button", () => {
  it("uploads the same file again after a success with a new key, a retry after a failure with the same", async () => {
    const stored = { id: "i-1", kind: "file", title: "offer.pdf", version: 1 };
    const server = serve({
      "POST /workspace-items/files": [new TypeError("Failed to fetch"), { status: 201, body: stored }, { status: 201, body: { ...stored, id: "i-2" } }],
    });
    const uploaded = vi.fn();
    renderPage(<UploadButton ticket="t-1" onUploaded={uploaded} />);
    const input = await waitFor(() => {
      const found = document.querySelector<HTMLInputElement>('input[type="file"]');
      expect(found).not.toBeNull();
      return found!;
    });
    const file = new File(["offer"], "offer.pdf", { type: "application/pdf", lastModified: 1_700_000_000_000 });
    const u = userEvent.setup();
    for (const [index, successes] of [0, 1, 2].entries()) {
      await u.upload(input, file);
      await waitFor(() => expect(server.count("POST /workspace-items/files")).toBe(index + 1));
      await waitFor(() => expect(uploaded).toHaveBeenCalledTimes(successes));
    }
    const sent = server.sent("POST /workspace-items/files");
    expect(sent.map((request) => Object.fromEntries(request.query))).toEqual(Array(3).fill({ filename: "offer.pdf", ticket_id: "t-1" }));
    const keys = sent.map((request) => request.headers.get("idempotency-key"));
    expect(keys[1]).toBe(keys[0]);
    expect(keys[2]).not.toBe(keys[1]);
  });
});
