// The message view's harness page, built like the kit harness (the web project's plugins and
// aliases, one copy of React) from this folder; the query library also comes from the web project.
import { fileURLToPath } from "node:url";
import kit from "../kit-harness/vite.config.ts";

const webModules = fileURLToPath(new URL("../../web/node_modules/", import.meta.url));

export default {
  ...kit,
  root: fileURLToPath(new URL(".", import.meta.url)),
  resolve: { alias: [...kit.resolve.alias, { find: /^(@tanstack\/react-query)(\/.*)?$/, replacement: `${webModules}$1$2` }] },
  build: { ...kit.build, outDir: "../test-results/mail-harness" },
};
