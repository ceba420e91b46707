import { createFakeServer, type FakeServer, type FakeServerOptions } from "../src/app.js";
import { FakeClient, type Fetcher } from "../src/client.js";

export interface InProcess extends FakeServer {
  fetcher: Fetcher;
  client(): FakeClient;
  /** A client signed in by e-mail and password (cookie and CSRF token). */
  signedIn(email: string): Promise<FakeClient>;
}

export function inProcess(options: FakeServerOptions = {}): InProcess {
  const fake = createFakeServer({ webDist: null, ...options });
  const fetcher: Fetcher = (r) => fake.app.fetch(r);
  return {
    ...fake,
    fetcher,
    client: () => new FakeClient(fetcher),
    signedIn: async (email) => {
      const c = new FakeClient(fetcher);
      const a = await c.login(email);
      if (a.status !== 200) throw new Error(`login of ${email} failed: ${a.status}`);
      return c;
    },
  };
}
