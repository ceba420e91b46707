// The reply composer in Chromium against the fake server: the draft saved once after the pause, the
// session copy across a reload, a second device's save and both answers to it, a send whose answer
// is lost and a second press that sends nothing twice, files (upload, as link, remove), Ctrl+Enter,
// and the framed editor's fixed regions under Backspace and select-all.
import type { Page } from "playwright-core";
import { describe } from "vitest";
import type { Ticket } from "../fake-server/src/data.js";
import type { ReplyRecord } from "../fake-server/src/routes/replies.js";
import { SEED_USERS } from "../fake-server/src/seed.js";
import type { RunningFakeServer } from "../fake-server/src/serve.js";
import { expectAccessible } from "./accessibility.js";
import { expect, openApp, requests, screenBuilt, signIn, test, type LoggedRequest } from "./fixtures.js";

function pickTicket(fake: RunningFakeServer): Ticket {
  const t = fake.state.data.tickets.find((x) => !x.trash && !x.newsletter && x.status === "open" && fake.state.data.messages.some((m) => m.ticket_id === x.id));
  if (!t) throw new Error("the seed has no open ticket with messages");
  return t;
}

const composer = (page: Page) => page.locator("section[data-ticket-composer]");
const replyText = (page: Page) => composer(page).getByRole("textbox", { name: "Reply text" });
/** The reply's text: a text area's value, or the rich-text editor's text. */
const typed = (page: Page) => replyText(page).evaluate((el) => (el instanceof HTMLTextAreaElement ? el.value : (el.textContent ?? "")));
const toastText = (page: Page, text: string | RegExp) => page.getByRole("region", { name: "Notifications" }).getByText(text);

/** Opens the ticket (unless the page shows it already, as after a reload) and its reply window. */
async function openReply(page: Page, ticket: Ticket, navigate = true): Promise<void> {
  if (navigate) await openApp(page, `/?view=all&status=any&ticket=${ticket.id}`);
  const reader = page.locator("section[data-reader]");
  await reader.getByRole("heading", { level: 2, name: ticket.subject }).waitFor({ timeout: 20_000 });
  await reader.getByRole("toolbar", { name: "Ticket actions" }).getByRole("button", { name: "Reply", exact: true }).click();
  await replyText(page).waitFor({ timeout: 20_000 });
}

/**
 * A reload or the end of a test may cut short the loads of the application's own files still under
 * way (the icon, chunks the router fetches ahead), which is no fault of the page: the icon answers at
 * once, and the returned function waits until no such load is open.
 */
async function quietLoads(page: Page, origin: string): Promise<() => Promise<void>> {
  await page.route("**/favicon.png", (route) => route.fulfill({ status: 204 }));
  const open = new Set<unknown>();
  const own = (url: string) => url.startsWith(`${origin}/`) && !url.startsWith(`${origin}/api/`);
  page.on("request", (request) => {
    if (own(request.url())) open.add(request);
  });
  page.on("requestfinished", (request) => open.delete(request));
  page.on("requestfailed", (request) => open.delete(request));
  return async () => {
    await expect.poll(() => open.size, { timeout: 20_000 }).toBe(0);
  };
}

async function draftWrites(control: Parameters<typeof requests>[0], ticket: Ticket, method = "PUT"): Promise<LoggedRequest[]> {
  return (await requests(control, `/api/v1/tickets/${ticket.id}/drafts/mine`)).filter((r) => r.method === method);
}

const myDraft = (fake: RunningFakeServer, ticket: Ticket) => fake.state.data.drafts.find((d) => d.ticket_id === ticket.id && fake.state.userById(d.author_id)?.email === SEED_USERS.agent);

describe.skipIf(!screenBuilt("/"))("reply composer", () => {
  test("saves once after the pause with If-None-Match, and a reload begins from the saved draft", async ({ page, fake, control }) => {
    const loaded = await quietLoads(page, fake.url);
    const ticket = pickTicket(fake);
    await signIn(page, fake, SEED_USERS.agent);
    await openReply(page, ticket);
    await replyText(page).click();
    await page.keyboard.type("Thank you for waiting", { delay: 20 });
    // The default signature is placed, so the saved text carries it after a blank line.
    await expect.poll(() => String(myDraft(fake, ticket)?.fields.body_text ?? "").split("\n\n")[0], { timeout: 20_000 }).toBe("Thank you for waiting");
    const puts = await draftWrites(control, ticket);
    expect(puts).toHaveLength(1);
    expect(puts[0]!.headers["if-none-match"]).toBe("*");
    // A reload has nothing waiting to save: still exactly one PUT, and the text comes back.
    await loaded();
    await page.reload();
    await openReply(page, ticket, false);
    await expect.poll(() => typed(page)).toContain("Thank you for waiting");
    expect(await draftWrites(control, ticket)).toHaveLength(1);
    await expectAccessible(page);
    await loaded();
  });

  test("keeps the text in the session copy when the server refuses the draft", async ({ page, fake, control }) => {
    const loaded = await quietLoads(page, fake.url);
    const ticket = pickTicket(fake);
    await control.post("/__test/answers", { method: "PUT", path: `/api/v1/tickets/${ticket.id}/drafts/mine`, status: 500, body: { code: "unknown" }, times: 0 });
    await signIn(page, fake, SEED_USERS.agent);
    await openReply(page, ticket);
    await replyText(page).click();
    await page.keyboard.type("Only in this tab");
    await composer(page).getByText("The draft wasn't saved on the server — the text stays here.").waitFor({ timeout: 20_000 });
    await loaded();
    await page.reload();
    await openReply(page, ticket, false);
    await expect.poll(() => typed(page)).toContain("Only in this tab");
    expect(myDraft(fake, ticket)).toBeUndefined();
    await loaded();
  });

  test("a second device's save raises the conflict; both answers work", async ({ page, fake }) => {
    const ticket = pickTicket(fake);
    await signIn(page, fake, SEED_USERS.agent);
    await openReply(page, ticket);
    await replyText(page).click();
    await page.keyboard.type("From this device");
    await expect.poll(() => myDraft(fake, ticket)?.version, { timeout: 20_000 }).toBe(1);
    // The laptop saves the same person's draft meanwhile.
    const laptop = (text: string) => {
      const draft = myDraft(fake, ticket)!;
      draft.fields = { ...draft.fields, body_text: text };
      draft.version += 1;
    };
    laptop("From the laptop");
    await page.keyboard.type(" again");
    const prompt = composer(page).getByText("This draft was saved on another device. Which text should stay?");
    await prompt.waitFor({ timeout: 20_000 });
    await composer(page).getByRole("button", { name: "Open the saved one" }).click();
    await expect.poll(() => typed(page)).toContain("From the laptop");
    await expect.poll(() => prompt.count()).toBe(0);

    laptop("The laptop once more");
    await replyText(page).click();
    await page.keyboard.press("End");
    await page.keyboard.type("!");
    await prompt.waitFor({ timeout: 20_000 });
    await composer(page).getByRole("button", { name: "Keep this one" }).click();
    await expect.poll(() => myDraft(fake, ticket)?.fields.body_text, { timeout: 20_000 }).toBe("From the laptop!");
    await expect.poll(() => prompt.count()).toBe(0);
  });

  test("a send whose answer is lost and a second press send one reply", async ({ page, fake, control }) => {
    const ticket = pickTicket(fake);
    await signIn(page, fake, SEED_USERS.agent);
    await openReply(page, ticket);
    await replyText(page).click();
    await page.keyboard.type("Your parcel is on its way");
    let lost = 0;
    await page.route("**/api/v1/tickets/*/replies", async (route) => {
      if (lost > 0) return route.fallback();
      lost += 1;
      await route.fetch();
      await route.abort("connectionreset");
    });
    const send = composer(page).getByRole("button", { name: "Send", exact: true });
    await send.click();
    await toastText(page, "Couldn't send. Check your connection and press again — the message won't go out twice.").waitFor({ timeout: 20_000 });
    await expect.poll(() => typed(page)).toContain("Your parcel is on its way");
    // The failure's toast may cover the button: the second press comes from the keyboard.
    await send.press("Enter");
    await toastText(page, "Reply sent").waitFor({ timeout: 20_000 });
    const posts = (await requests(control, `/api/v1/tickets/${ticket.id}/replies`)).filter((r) => r.method === "POST");
    expect(posts).toHaveLength(2);
    expect(posts[1]!.headers["idempotency-key"]).toBe(posts[0]!.headers["idempotency-key"]);
    expect(fake.state.collection<ReplyRecord>("replies").filter((r) => r.ticket_id === ticket.id)).toHaveLength(1);
    await expect.poll(() => typed(page)).not.toContain("Your parcel");
  });

  test("uploads a file, sends it as a link, removes it", async ({ page, fake, control }) => {
    const ticket = pickTicket(fake);
    await signIn(page, fake, SEED_USERS.agent);
    await openReply(page, ticket);
    await replyText(page).click();
    await page.keyboard.type("See the file");
    await composer(page).locator("input[data-reply-file-input]").setInputFiles({ name: "invoice.pdf", mimeType: "application/pdf", buffer: Buffer.from("%PDF-1.4 test") });
    const remove = composer(page).getByRole("button", { name: "Remove invoice.pdf" });
    await remove.waitFor({ timeout: 20_000 });
    const upload = (await requests(control, `/api/v1/tickets/${ticket.id}/reply-attachments`)).find((r) => r.method === "POST")!;
    expect(upload.query).toBe("?filename=invoice.pdf");
    expect(upload.headers["content-type"]).toBe("application/pdf");
    await composer(page).getByRole("checkbox", { name: "As link" }).check();
    await expect
      .poll(() => (myDraft(fake, ticket)?.fields.attachments as { as_link?: boolean }[] | undefined)?.[0]?.as_link, { timeout: 20_000 })
      .toBe(true);
    await remove.click();
    await expect.poll(() => remove.count()).toBe(0);
    await expect.poll(async () => (await requests(control, `/api/v1/tickets/${ticket.id}/reply-attachments/`)).filter((r) => r.method === "DELETE").length, { timeout: 20_000 }).toBe(1);
  });

  test("Ctrl+Enter sends and resolves", async ({ page, fake }) => {
    const ticket = pickTicket(fake);
    await signIn(page, fake, SEED_USERS.agent);
    await openReply(page, ticket);
    await replyText(page).click();
    await page.keyboard.type("All done");
    await page.keyboard.press("Control+Enter");
    await toastText(page, "Reply sent").waitFor({ timeout: 20_000 });
    const sent = fake.state.collection<ReplyRecord>("replies").find((r) => r.ticket_id === ticket.id)!;
    expect(sent.body.then_status).toBe("resolved");
    expect(fake.state.ticket(ticket.id)!.status).toBe("resolved");
  });

  test("the framed editor keeps header and footer through Backspace and select-all", async ({ page, fake }) => {
    const loaded = await quietLoads(page, fake.url);
    const ticket = pickTicket(fake);
    await signIn(page, fake, SEED_USERS.agent);
    const frame = { templateId: "", header: "<p>Dear customer,</p>", body: "<p>Answer</p>", footer: "<p>Kind regards</p>" };
    await openReply(page, ticket);
    await page.evaluate(([key, value]) => sessionStorage.setItem(key!, value!), [`corvane.draft.${ticket.id}`, `corvane:reply:v1:${JSON.stringify(frame)}`]);
    await loaded();
    await page.reload();
    await openReply(page, ticket, false);
    const editor = replyText(page);
    const region = (name: string) => editor.locator(`section[data-mail-region="${name}"]`);
    await expect.poll(() => region("templateHeader").textContent()).toBe("Dear customer,");
    await region("replyBody").click();
    await page.keyboard.press("End");
    for (let i = 0; i < 12; i += 1) await page.keyboard.press("Backspace");
    await page.keyboard.press("Delete");
    await page.keyboard.type("New");
    await page.keyboard.press("Control+a");
    await page.keyboard.press("Backspace");
    await page.keyboard.type("Fresh answer");
    await expect.poll(() => region("replyBody").textContent()).toBe("Fresh answer");
    await expect.poll(() => region("templateHeader").textContent()).toBe("Dear customer,");
    await expect.poll(() => region("templateFooter").textContent()).toBe("Kind regards");
    await expect.poll(() => myDraft(fake, ticket)?.fields.body_html, { timeout: 20_000 }).toBe("<p>Fresh answer</p>");
    await expectAccessible(page);
    await loaded();
  });

  test("styled content shows in the editor and is saved with its styles, without any policy violation", async ({ page, fake }) => {
    const ticket = pickTicket(fake);
    const loaded = await quietLoads(page, fake.url);
    await signIn(page, fake, SEED_USERS.agent);
    const body = '<p><span style="color: rgb(200, 0, 0)">Red</span> words</p><table><tbody><tr><td>cell</td></tr></tbody></table>';
    const frame = { templateId: "", header: "", body, footer: "" };
    await openReply(page, ticket);
    await page.evaluate(([key, value]) => sessionStorage.setItem(key!, value!), [`corvane.draft.${ticket.id}`, `corvane:reply:v1:${JSON.stringify(frame)}`]);
    await loaded();
    await page.reload();
    await openReply(page, ticket, false);
    const red = replyText(page).getByText("Red", { exact: true });
    await expect.poll(() => red.evaluate((el) => getComputedStyle(el).color)).toBe("rgb(200, 0, 0)");
    await red.click();
    await page.keyboard.press("End");
    await page.keyboard.type(" and more");
    await expect.poll(() => myDraft(fake, ticket)?.fields.body_html as string | undefined, { timeout: 20_000 }).toContain("words and more");
    const saved = myDraft(fake, ticket)!.fields.body_html as string;
    expect(saved).toContain('<span style="color: rgb(200, 0, 0)">Red</span>');
    expect(saved).toContain("<td><p>cell</p></td>");
    expect(saved).not.toContain("data-mail-style");
    await loaded();
  });

});
