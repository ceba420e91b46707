// Dictation in the real program: the web view has a media recorder and the microphone's
// getUserMedia (media streams are on), so the reply composer offers "Dictate a reply"; asking for
// the microphone is never refused by the shell on the application's own page.
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import type { Ticket } from "../fake-server/src/data.js";
import { SEED_USERS } from "../fake-server/src/seed.js";
import type { RunningFakeServer } from "../fake-server/src/serve.js";
import { webBuildHas, webBuildHasRoute } from "../lib/paths.js";
import { until } from "../lib/processes.js";
import type { Program } from "./program.js";
import { openReply, signedInDesktop, type SignedInDesktop } from "./signed-in.js";

const USER = SEED_USERS.agent;
const built = webBuildHas("Dictate a reply") && webBuildHasRoute("/login") && webBuildHas("Sign in with browser");

let run: SignedInDesktop;
let program: Program;
let fake: RunningFakeServer;

function pickTickets(): Ticket[] {
  return fake.state.data.tickets.filter((x) => !x.trash && !x.newsletter && x.status === "open" && fake.state.data.messages.some((m) => m.ticket_id === x.id)).slice(0, 2);
}

beforeAll(async () => {
  if (!built) return;
  run = await signedInDesktop(USER);
  ({ program, fake } = run);
}, 180_000);

afterAll(async () => {
  await run?.close();
});

describe.skipIf(!built)("dictation in the desktop program", () => {
  test("the composer offers dictation, and the shell does not refuse the microphone to its own page", async () => {
    const [ticket] = pickTickets();
    await openReply(program, ticket!.id);
    const media = await program.run<{ recorder: boolean; userMedia: boolean }>(
      `arguments[arguments.length - 1]({ recorder: typeof MediaRecorder === "function", userMedia: typeof navigator.mediaDevices?.getUserMedia === "function" })`,
    );
    expect(media).toEqual({ recorder: true, userMedia: true });
    await until("the dictation button", () => program.run<boolean>(`arguments[arguments.length - 1](Array.from(document.querySelectorAll("section[data-ticket-composer] button")).some((b) => b.textContent === "Dictate a reply"))`), 30_000);
    // A machine without a microphone answers NotFoundError; a refusal of the shell would be NotAllowedError.
    const outcome = await program.run<string>(
      `const done = arguments[arguments.length - 1];
       navigator.mediaDevices.getUserMedia({ audio: true }).then((s) => { s.getTracks().forEach((t) => t.stop()); done("granted"); }, (e) => done(e.name));`,
    );
    expect(outcome).not.toBe("NotAllowedError");
    expect(outcome).not.toBe("SecurityError");
  });
});
