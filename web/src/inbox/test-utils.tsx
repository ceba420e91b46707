// Test fixtures of the inbox, beside the shared scripted server and page
// rendering in @/test: ticket summaries and moving the test router.

export { newQueryClient, renderPage as renderAt } from "@/test/render";
export { serve as fakeApi } from "@/test/server";

let serial = 0;

/** A ticket summary with plausible defaults. */
export function summary(overrides: Record<string, unknown> = {}) {
  serial += 1;
  return {
    id: `00000000-0000-4000-8000-${String(serial).padStart(12, "0")}`,
    number: 1000 + serial,
    version: 1,
    subject: `Ticket ${serial}`,
    status: "open",
    priority: "normal",
    unread: false,
    assignee_id: null,
    group_id: null,
    updated_at: "2024-03-10T10:00:00Z",
    sla_due_at: null,
    last_from: `customer${serial}@example.test`,
    last_from_name: null,
    has_attachments: false,
    attachments_bytes: 0,
    newsletter: null,
    imported: false,
    ...overrides,
  };
}

type LooseNavigate = (options: { to: string; search: unknown }) => Promise<void>;

/** Moves the test router to "/" with the given search. */
export function goTo(router: { navigate: unknown }, search: unknown): Promise<void> {
  return (router.navigate as LooseNavigate)({ to: "/", search });
}
