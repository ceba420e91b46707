import { describe } from "vitest";
import { SEED_USERS } from "../fake-server/src/seed.js";
import { openApp, signIn, test } from "./fixtures.js";
describe("debug", () => {
  test("dump", async ({ page, fake, violations }) => {
    page.on("console", (m) => console.log("CONSOLE", m.type(), m.text()));
    await signIn(page, fake, SEED_USERS.agent);
    await openApp(page, "/?view=all&status=any");
    await page.getByRole("button", { name: "New email" }).click();
    const dialog = page.getByRole("dialog", { name: "New email to a customer" });
    await dialog.getByLabel("To", { exact: true }).fill("new.customer@example.test");
    await dialog.getByLabel("Subject").fill("Your offer from us");
    const body = dialog.getByRole("textbox", { name: "Reply text" });
    console.log("count", await body.count());
    await body.click();
    await page.keyboard.type("Hello, here is our offer.");
    await page.waitForTimeout(1000);
    console.log(await dialog.evaluate((d) => d.innerText));
    console.log(await dialog.getByRole("button", { name: "Send", exact: true }).isDisabled());
    console.log(await body.evaluate((d) => d.outerHTML));
    violations.length = 0;
  });
});
