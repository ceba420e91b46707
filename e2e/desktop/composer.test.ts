// The reply composer in the real program: a draft that must not exist yet is created with
// If-None-Match "*" carried through api_request, and when another device of the same person has
// created it meanwhile, the create is refused with 412 and the page offers the choice.
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import type { Ticket } from "../fake-server/src/data.js";
import { SEED_USERS } from "../fake-server/src/seed.js";
import type { RunningFakeServer } from "../fake-server/src/serve.js";
import { webBuildHas, webBuildHasRoute } from "../lib/paths.js";
import { until } from "../lib/processes.js";
import type { Program } from "./program.js";
import { openReply, signedInDesktop, type SignedInDesktop } from "./signed-in.js";

const USER = SEED_USERS.agent;
const composerBuilt = webBuildHas("Show colleagues that I'm replying") && webBuildHasRoute("/login") && webBuildHas("Sign in with browser");
const CONFLICT = "This draft was saved on another device. Which text should stay?";

let run: SignedInDesktop;
let program: Program;
let fake: RunningFakeServer;

function pickTickets(): Ticket[] {
  return fake.state.data.tickets.filter((x) => !x.trash && !x.newsletter && x.status === "open" && fake.state.data.messages.some((m) => m.ticket_id === x.id)).slice(0, 2);
}

const draftPuts = (ticket: Ticket) => fake.state.log.filter((r) => r.method === "PUT" && r.path === `/api/v1/tickets/${ticket.id}/drafts/mine`);

beforeAll(async () => {
  if (!composerBuilt) return;
  run = await signedInDesktop(USER);
  ({ program, fake } = run);
}, 180_000);

afterAll(async () => {
  await run?.close();
});

describe.skipIf(!composerBuilt)("reply drafts in the desktop program", () => {
  test("a new draft is created with If-None-Match through api_request; a second device's create gets 412", async () => {
    const [first, second] = pickTickets();
    await openReply(program, first!.id);
    await program.type('section[data-ticket-composer] [aria-label="Reply text"]', "Written on the desktop");
    const created = await until("the draft's save", () => draftPuts(first!).find((r) => r.status === 200), 30_000);
    expect(created.headers["if-none-match"]).toBe("*");
    expect(created.headers["if-match"]).toBeUndefined();
    expect(created.auth).toBe("bearer");
    // The default signature is placed, so the saved text carries it after a blank line.
    expect(String(JSON.parse(created.body).body_text).split("\n\n")[0]).toBe("Written on the desktop");

    // The same person's laptop creates the draft of the second ticket while the program has none.
    await openReply(program, second!.id);
    const person = fake.state.person(USER)!;
    fake.state.data.drafts.push({ id: "laptop-draft", ticket_id: second!.id, author_id: person.id, fields: { body_text: "From the laptop", visibility: "private" }, version: 1, updated_at: fake.state.now() });
    await program.type('section[data-ticket-composer] [aria-label="Reply text"]', "From the desktop");
    const refused = await until("the refused create", () => draftPuts(second!).find((r) => r.status === 412), 30_000);
    expect(refused.headers["if-none-match"]).toBe("*");
    await until("the conflict prompt", () => program.run<boolean>(`arguments[arguments.length - 1](document.body.innerText.includes(arguments[0]))`, CONFLICT));
    expect(fake.state.data.drafts.find((d) => d.id === "laptop-draft")!.fields.body_text).toBe("From the laptop");
  });
});
