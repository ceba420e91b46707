// The reply composer's AI tools in Chromium with a fake microphone: a dictation round trip whose
// microphone tracks end when it stops or is cancelled, and a translated reply that cannot be sent
// after one changed character until the translation is made again.
import type { Page } from "playwright-core";
import { describe } from "vitest";
import type { Ticket } from "../fake-server/src/data.js";
import type { ReplyRecord } from "../fake-server/src/routes/replies.js";
import { SEED_USERS } from "../fake-server/src/seed.js";
import type { RunningFakeServer } from "../fake-server/src/serve.js";
import { expectAccessible } from "./accessibility.js";
import { closeBrowser, expect, launchBrowser, openApp, requests, screenBuilt, signIn, test as base } from "./fixtures.js";

// This file's Chromium has a fake microphone that plays a tone and grants it without asking.
const test = base.extend({
  browser: [
    async ({}, use: (browser: Awaited<ReturnType<typeof launchBrowser>>) => Promise<void>) => {
      const browser = await launchBrowser(["--use-fake-device-for-media-stream", "--use-fake-ui-for-media-stream"]);
      await use(browser);
      await closeBrowser(browser);
    },
    { scope: "file" },
  ],
});

function pickTicket(fake: RunningFakeServer, german: boolean): Ticket {
  const t = fake.state.data.tickets.find(
    (x) => !x.trash && !x.newsletter && x.status === "open" && x.contact_email.endsWith(".de") === german && fake.state.data.messages.some((m) => m.ticket_id === x.id),
  );
  if (!t) throw new Error("the seed has no such open ticket");
  return t;
}

const composer = (page: Page) => page.locator("section[data-ticket-composer]");
const replyText = (page: Page) => composer(page).getByRole("textbox", { name: "Reply text" });
const typed = (page: Page) => replyText(page).evaluate((el) => (el instanceof HTMLTextAreaElement ? el.value : (el.textContent ?? "")));

async function openReply(page: Page, ticket: Ticket): Promise<void> {
  await openApp(page, `/?view=all&status=any&ticket=${ticket.id}`);
  const reader = page.locator("section[data-reader]");
  await reader.getByRole("heading", { level: 2, name: ticket.subject }).waitFor({ timeout: 20_000 });
  await reader.getByRole("toolbar", { name: "Ticket actions" }).getByRole("button", { name: "Reply", exact: true }).click();
  await replyText(page).waitFor({ timeout: 20_000 });
}

/** Keeps every stream the page gets from the microphone, to see its tracks end. */
async function watchStreams(page: Page): Promise<void> {
  await page.addInitScript(() => {
    const w = window as unknown as { __streams: MediaStream[] };
    w.__streams = [];
    const original = navigator.mediaDevices.getUserMedia.bind(navigator.mediaDevices);
    navigator.mediaDevices.getUserMedia = async (constraints) => {
      const stream = await original(constraints);
      w.__streams.push(stream);
      return stream;
    };
  });
}

const trackStates = (page: Page) =>
  page.evaluate(() => (window as unknown as { __streams: MediaStream[] }).__streams.flatMap((s) => s.getTracks().map((t) => t.readyState)));

describe.skipIf(!screenBuilt("/"))("AI tools of the reply", () => {
  test("dictation: recording, Done, the transcript and the text in the composer; Cancel sends nothing; the tracks end both ways", async ({ page, fake, control }) => {
    const ticket = pickTicket(fake, false);
    await watchStreams(page);
    await signIn(page, fake, SEED_USERS.agent);
    await openReply(page, ticket);
    const dictations = async () => (await requests(control, `/api/v1/tickets/${ticket.id}/ai-dictation`)).filter((r) => r.method === "POST");

    // Cancelled: the microphone goes off and nothing is sent.
    await composer(page).getByRole("button", { name: "Dictate a reply" }).click();
    await composer(page).getByRole("status").filter({ hasText: /^Recording 0:0\d of 3:00$/ }).waitFor({ timeout: 20_000 });
    await composer(page).getByRole("button", { name: "Cancel recording" }).click();
    await composer(page).getByRole("button", { name: "Dictate a reply" }).waitFor();
    await expect.poll(() => trackStates(page)).toEqual(["ended"]);
    expect(await dictations()).toHaveLength(0);

    // Recorded until the elapsed time shows a second, then Done: sent once, text in the composer.
    await composer(page).getByRole("button", { name: "Dictate a reply" }).click();
    await composer(page).getByRole("status").filter({ hasText: /^Recording 0:0[1-9] of 3:00$/ }).waitFor({ timeout: 20_000 });
    await expectAccessible(page, { widths: [1280] });
    await composer(page).getByRole("button", { name: "Done", exact: true }).click();
    const heard = composer(page).getByRole("region", { name: "You said" });
    await heard.waitFor({ timeout: 20_000 });
    await expect.poll(() => trackStates(page)).toEqual(["ended", "ended"]);
    const sent = await dictations();
    expect(sent).toHaveLength(1);
    expect(sent[0]!.query).toBe("?language=en");
    expect(sent[0]!.headers["content-type"]).toMatch(/^audio\/webm/);
    const transcript = (await heard.textContent()) ?? "";
    expect(transcript).toMatch(/Dictated \d+ bytes of audio\/webm/);
    await expect.poll(() => typed(page)).toContain("Please confirm the order.");
    // The customer writes English like the agent: no translation is started.
    expect(await composer(page).getByRole("region", { name: "Goes to the customer" }).count()).toBe(0);
    await heard.getByRole("button", { name: "Hide transcript" }).click();
    await heard.waitFor({ state: "detached" });
  }, 120_000);

  test("translation: a fresh translation sends; one changed character blocks Send until it is updated", async ({ page, fake }) => {
    const ticket = pickTicket(fake, false);
    await signIn(page, fake, SEED_USERS.agent);
    await openReply(page, ticket);
    const send = composer(page).getByRole("button", { name: "Send", exact: true });
    await replyText(page).click();
    await page.keyboard.type("Thanks for waiting");
    await expect.poll(() => send.isDisabled()).toBe(false);

    await composer(page).getByRole("button", { name: "Reply through translation" }).click();
    const panel = composer(page).getByRole("region", { name: "Goes to the customer" });
    await panel.getByText("Write the reply and press «Update translation»").waitFor();
    expect(await send.isDisabled()).toBe(true);
    await panel.getByRole("button", { name: "Update translation" }).click();
    await panel.getByText("[DE] Thanks for waiting").waitFor({ timeout: 20_000 });
    await expect.poll(() => send.isDisabled()).toBe(false);
    await expectAccessible(page, { widths: [1280] });

    // One character more: stale until updated.
    await replyText(page).press("End");
    await page.keyboard.type("!");
    await panel.getByText("The text changed — update the translation to send").waitFor();
    expect(await send.isDisabled()).toBe(true);
    await panel.getByRole("button", { name: "Update translation" }).click();
    await panel.getByText("[DE] Thanks for waiting!").waitFor({ timeout: 20_000 });
    await expect.poll(() => send.isDisabled()).toBe(false);

    await send.click();
    await expect.poll(() => fake.state.collection<ReplyRecord>("replies").length, { timeout: 20_000 }).toBe(1);
    const reply = fake.state.collection<ReplyRecord>("replies")[0]!.body;
    // The customer gets the translation as plain text, and no HTML.
    expect(String(reply.body_text).startsWith("[DE] Thanks for waiting!")).toBe(true);
    expect(reply.body_html).toBeUndefined();
  }, 120_000);
});
