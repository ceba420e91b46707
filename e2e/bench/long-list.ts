// The setting both inbox benchmarks share: a signed-in page whose ticket list answers with every one
// of `count` tickets at once, the state after many pages have been loaded.
import type { Browser, Page } from "playwright-core";
import type { RunningFakeServer } from "../fake-server/src/serve.js";
import { SEED_PASSWORD, SEED_USERS } from "../fake-server/src/seed.js";

/** A new page at 1440×900, signed in as the seeded administrator, whose ticket lists hold `count` tickets. */
export async function longListPage(browser: Browser, fake: RunningFakeServer, count: number): Promise<Page> {
  const context = await browser.newContext({ baseURL: fake.url, locale: "en-US", timezoneId: "Europe/Berlin", viewport: { width: 1440, height: 900 } });
  const login = await context.request.post(`${fake.url}/api/v1/auth/login`, { data: { email: SEED_USERS.admin, password: SEED_PASSWORD } });
  if (login.status() !== 200) throw new Error(`sign-in failed: ${login.status()}`);
  const page = await context.newPage();
  await page.route(/\/api\/v1\/tickets\?/, async (route) => {
    const url = new URL(route.request().url());
    if (url.pathname !== "/api/v1/tickets") return route.continue();
    const response = await route.fetch({ url: `${fake.url}/api/v1/tickets?view=all&status=any&limit=100` });
    const sample = (await response.json()) as { items: Array<Record<string, unknown>> };
    const items = Array.from({ length: count }, (_, i) => ({
      ...sample.items[i % sample.items.length]!,
      id: `00000000-0000-4000-8000-${String(i).padStart(12, "0")}`,
      number: 100_000 + i,
    }));
    await route.fulfill({ status: 200, contentType: "application/json", body: JSON.stringify({ items, next_cursor: null }) });
  });
  return page;
}
