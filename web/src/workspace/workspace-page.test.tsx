import type { QueryClient } from "@tanstack/react-query";
import { screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { setUpAppTests } from "@/test/app";
import { renderPage } from "@/test/render";
import { serve } from "@/test/server";
import { maxUploadBytes, type WorkspaceSearch } from "./model";
import { WorkspacePage } from "./workspace-page";

let client: QueryClient;
setUpAppTests((fresh) => (client = fresh));

const uploaded = {
  id: "i-9",
  kind: "file",
  title: "big.bin",
  body: "",
  tags: [],
  created_by: "u-1",
  updated_at: "2026-03-01T10:00:00Z",
  version: 1,
  file: { filename: "big.bin", size: maxUploadBytes, content_type: "application/octet-stream", scan: "pending" },
};

function renderWorkspace(role = "agent") {
  const changes: WorkspaceSearch[] = [];
  let search: WorkspaceSearch = {};
  renderPage(
    () => (
      <WorkspacePage
        search={search}
        me="u-1"
        role={role}
        onChange={(next) => {
          changes.push(next);
          search = next;
        }}
      />
    ),
    { queryClient: client },
  );
  return changes;
}

describe("workspace page", () => {
  it("refuses a file one byte above 25 MB before any request and uploads one of exactly 25 MB", async () => {
    const server = serve({
      "GET /workspace-items": { body: { items: [], next_cursor: null } },
      "GET /users": { body: { users: [] } },
      "POST /workspace-items/files": { status: 201, body: uploaded },
      "GET /workspace-items/i-9": { body: uploaded },
    });
    const changes = renderWorkspace();
    expect(await screen.findByText("Nothing here yet. Create a note or upload a file.")).toBeInTheDocument();
    const input = document.querySelector<HTMLInputElement>("[data-upload-input]")!;
    const u = userEvent.setup();
    await u.upload(input, new File([new Uint8Array(maxUploadBytes + 1)], "big.bin"));
    expect(screen.getByText("The file is larger than 25 MB. Upload a smaller file.")).toBeInTheDocument();
    expect(server.count("POST /workspace-items/files")).toBe(0);
    await u.upload(input, new File([new Uint8Array(maxUploadBytes)], "big.bin"));
    await waitFor(() => expect(server.count("POST /workspace-items/files")).toBe(1));
    const [sent] = server.sent("POST /workspace-items/files");
    expect(Object.fromEntries(sent!.query)).toEqual({ filename: "big.bin" });
    expect(sent!.headers.get("content-type")).toBe("application/octet-stream");
    await waitFor(() => expect(changes.at(-1)).toEqual({ item: "i-9" }));
  });

  it("creates two notes with the same text as two requests with distinct keys", async () => {
    const note = { ...uploaded, id: "n-1", kind: "note", title: "Call back", body: "Tomorrow", file: null };
    const server = serve({
      "GET /workspace-items": { body: { items: [], next_cursor: null } },
      "GET /users": { body: { users: [] } },
      "POST /workspace-items": { status: 201, body: note },
      "GET /workspace-items/n-1": { body: note },
    });
    const changes = renderWorkspace();
    const u = userEvent.setup();
    for (let round = 0; round < 2; round++) {
      await u.click(await screen.findByRole("button", { name: "New note" }));
      await u.type(screen.getByLabelText("Title"), "Call back");
      await u.type(screen.getByLabelText("Note text"), "Tomorrow");
      await u.click(screen.getByRole("button", { name: "Create note" }));
      await waitFor(() => expect(server.count("POST /workspace-items")).toBe(round + 1));
      await waitFor(() => expect(changes).toHaveLength(round + 1));
    }
    const [first, second] = server.sent("POST /workspace-items");
    expect(first!.body).toEqual({ kind: "note", title: "Call back", body: "Tomorrow" });
    expect(first!.headers.get("Idempotency-Key")).not.toBe(second!.headers.get("Idempotency-Key"));
  });

  it("shows auditors no create, upload or edit controls", async () => {
    serve({
      "GET /workspace-items": { body: { items: [], next_cursor: null } },
      "GET /users": { body: { users: [] } },
    });
    renderWorkspace("auditor");
    await screen.findByText("Nothing here yet. Create a note or upload a file.");
    expect(screen.queryByRole("button", { name: "New note" })).toBeNull();
    expect(screen.queryByRole("button", { name: "Upload file" })).toBeNull();
  });
});
