// `npm run fake-server`: the fake server with its seed data on a fixed loopback port.
//   PORT (default 8787), WEB_DIST (default ../web/dist) override the defaults.
import { dirname, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { SEED_INVITATIONS, SEED_PASSWORD, SEED_TOTP_CODE, SEED_USERS } from "./seed.js";
import { startFakeServer } from "./serve.js";

const here = dirname(fileURLToPath(import.meta.url));
const webDist = resolve(process.env.WEB_DIST ?? resolve(here, "../../../web/dist"));
const port = Number(process.env.PORT ?? 8787);

let server: Awaited<ReturnType<typeof startFakeServer>>;
try {
  server = await startFakeServer({ port, webDist });
} catch (error) {
  const taken = (error as { code?: unknown }).code === "EADDRINUSE";
  console.error(taken ? `Port ${port} is already in use: the fake server cannot start (set PORT to use another).` : `The fake server cannot start: ${String(error)}`);
  process.exit(1);
}
console.log(`Fake Corvane server at ${server.url}`);
console.log(`  web interface:  ${server.url}/  (from ${webDist})`);
console.log(`  sign in as ${SEED_USERS.admin} (or ${SEED_USERS.agent}), password ${SEED_PASSWORD}`);
console.log(`  two-factor code for ${SEED_USERS.totp}: ${SEED_TOTP_CODE}`);
console.log(`  invitation link: ${server.url}/invite#${SEED_INVITATIONS.newPerson.token}; mails sent: ${server.url}/__test/mail`);
console.log(`  update keys: ${server.updates.keys.source}`);
console.log("Press Ctrl+C to stop.");

const stop = () => {
  void server.close().then(() => process.exit(0));
};
process.on("SIGINT", stop);
process.on("SIGTERM", stop);

// Started on behalf of another process (scripts/run): end with it, however it ended.
const parent = Number(process.env.CORVANE_PARENT_PID ?? "");
if (Number.isInteger(parent) && parent > 0) {
  setInterval(() => {
    try {
      process.kill(parent, 0);
    } catch {
      stop();
    }
  }, 1_000).unref();
}
