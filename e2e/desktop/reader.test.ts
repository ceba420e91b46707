// The ticket reader and the Arbiscan report in the real program, where they differ from a browser:
// Ctrl+W reaches the page and opens the reply window (the program's window stays), an ERP link goes to
// the system browser rather than a window of the program, a file is uploaded as bytes through the
// shell, and the report's PDF is saved by the shell into the person's download folder.
import { existsSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import type { Ticket } from "../fake-server/src/data.js";
import { legalChecksOf } from "../fake-server/src/routes/legal-checks.js";
import type { ErpOrdersRecord } from "../fake-server/src/routes/reader.js";
import { workspaceItemsOf } from "../fake-server/src/routes/workspace.js";
import { SEED_USERS } from "../fake-server/src/seed.js";
import { webBuildHas } from "../lib/paths.js";
import { until } from "../lib/processes.js";
import { openPath, signedInDesktop, untilPage, type SignedInDesktop } from "./signed-in.js";

// Which screens the web build holds (the program embeds a build of the same sources).
const readerScreen = webBuildHas("Notes and files for this ticket");
const arbiscanScreen = webBuildHas("Draft reply to the customer");

let run: SignedInDesktop;
let ticket: Ticket;

const READER = `document.querySelector("section[data-reader]")`;

beforeAll(async () => {
  run = await signedInDesktop(SEED_USERS.admin);
  const { tickets, messages } = run.fake.state.data;
  ticket = tickets.find((x) => !x.trash && !x.newsletter && x.status === "open" && messages.filter((m) => m.ticket_id === x.id).length >= 2)!;
  run.fake.state.collection<ErpOrdersRecord>("afterbuyOrders").push({
    ticket_id: ticket.id,
    connected: true,
    unavailable: false,
    orders: [{ order_id: "7001&x=1", buyer_id: 55, buyer_name: "Jürgen", full_amount: 10 }],
  });
}, 180_000);

afterAll(async () => {
  if (run && process.env.E2E_VERBOSE) console.error(`program and driver output:\n${run.program.driver.output()}`);
  await run?.close();
});

describe.skipIf(!readerScreen)("the ticket reader in the desktop program", () => {
  test("Ctrl+W opens the reply window and the program's window stays; the Reply button names the keys", async () => {
    const { program } = run;
    await openPath(program, `/?view=all&status=any&ticket=${ticket.id}`);
    await untilPage(program, "the reader", `${READER}?.querySelector("h2")?.textContent === arguments[0]`, ticket.subject);
    const title = await program.run<string>(
      `arguments[arguments.length - 1]([...${READER}.querySelectorAll("button")].find((b) => b.textContent.trim() === "Reply")?.title ?? "")`,
    );
    expect(title).toBe("Reply (Ctrl+W)");
    await program.click("section[data-reader] h2");
    await program.client.performActions([
      {
        type: "key",
        id: "keyboard",
        actions: [
          { type: "keyDown", value: "\uE009" },
          { type: "keyDown", value: "w" },
          { type: "keyUp", value: "w" },
          { type: "keyUp", value: "\uE009" },
        ],
      },
    ]);
    await program.client.releaseActions();
    await untilPage(program, "the open reply window", `document.querySelector("[data-reply-window] > [data-open]")`);
    expect(await program.client.getWindowHandles()).toHaveLength(1);
    expect(new URL(await program.location()).pathname).toBe("/");
  });

  test("an ERP link goes to the system browser, not to a window of the program", async () => {
    const { program, desktop } = run;
    await openPath(program, `/?view=all&status=any&ticket=${ticket.id}`);
    await untilPage(program, "the ERP bar", `${READER}?.querySelector("[data-erp] a")`);
    const before = desktop.opened().length;
    await program.click('section[data-reader] [data-erp] a[title="Open the order in Afterbuy"]');
    const opened = await until("the order page at the system opener", () => desktop.opened().slice(before)[0]);
    expect(opened).toBe("https://www.afterbuy.de/afterbuy/auktionsliste.aspx?art=edit&id=7001%26x%3D1&rsposition=0&ref=%2Fafterbuy%2Fauktionsliste.aspx");
    expect(await program.client.getWindowHandles()).toHaveLength(1);
    expect(new URL(await program.location()).pathname).toBe("/");
  });

  test("a file uploaded to the ticket reaches the server as its bytes through the shell", async () => {
    const { program, fake, desktop } = run;
    await openPath(program, `/?view=all&status=any&ticket=${ticket.id}`);
    await untilPage(program, "the ticket's files section", `${READER}?.querySelector('input[type="file"]')`);
    const bytes = Buffer.from([0x25, 0x50, 0x44, 0x46, 0x00, 0xff, 0x10, 0x80, 0x0a, 0x41]);
    const file = join(desktop.root, "scan 1.bin");
    writeFileSync(file, bytes);
    const input = await program.client.findElement("css selector", 'section[data-reader] input[type="file"]');
    await program.client.elementSendKeys(Object.values(input)[0] as string, file);
    const item = await until("the uploaded file at the server", () => workspaceItemsOf(fake.state).find((x) => x.file?.filename === "scan 1.bin"));
    expect(item.ticket_id).toBe(ticket.id);
    expect(item.file!.size).toBe(bytes.length);
    expect(Buffer.from(item.bytes!, "base64").equals(bytes)).toBe(true);
    const upload = fake.state.log.find((r) => r.method === "POST" && r.path === "/api/v1/workspace-items/files")!;
    expect(upload.auth).toBe("bearer");
    await untilPage(program, "the file in the ticket's list", `[...${READER}.querySelectorAll("a")].some((a) => a.textContent === "scan 1.bin")`);
  });
});

describe.skipIf(!arbiscanScreen)("the Arbiscan report in the desktop program", () => {
  test("Download PDF saves the report into the download folder under its name", async () => {
    const { program, desktop } = run;
    const downloads = join(desktop.env.HOME!, "Downloads");
    mkdirSync(downloads, { recursive: true });
    const check = legalChecksOf(run.fake.state).find((x) => x.status === "ready")!;
    const name = `legal-check-${check.email}-${check.requested_at.slice(0, 10)}.pdf`;
    await openPath(program, `/legal-check?check=${check.id}`);
    await program.clickByText("button", "Download PDF");
    const saved = join(downloads, name);
    await until("the saved PDF", () => existsSync(saved) && readFileSync(saved).length > 1000, 60_000);
    expect(readFileSync(saved).subarray(0, 5).toString("latin1")).toBe("%PDF-");
    expect(readdirSync(downloads)).toEqual([name]);
    await untilPage(program, "the saved notice", `document.body.innerText.includes(arguments[0])`, `«${name}» saved to Downloads`);
  });
});
