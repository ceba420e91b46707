// Builds the kit harness page with the web project's own plugins and aliases (without the route
// generator: the page has no routes). React and React DOM come from the web project's modules, so
// that the page and the kit share one copy.
import { fileURLToPath } from "node:url";
import web from "../../web/vite.config.ts";

const webModules = fileURLToPath(new URL("../../web/node_modules/", import.meta.url));

type Plugin = { name?: string } | null | false | undefined | Plugin[];
const flat = (plugins: Plugin[]): Plugin[] => plugins.flatMap((p) => (Array.isArray(p) ? flat(p) : [p]));

export default {
  root: fileURLToPath(new URL(".", import.meta.url)),
  publicDir: false,
  logLevel: "warn",
  plugins: flat((web.plugins ?? []) as Plugin[]).filter((p) => p && !Array.isArray(p) && !p.name?.startsWith("tanstack")),
  resolve: {
    alias: [
      ...Object.entries(web.resolve?.alias ?? {}).map(([find, replacement]) => ({ find, replacement })),
      { find: /^(react|react-dom)(\/.*)?$/, replacement: `${webModules}$1$2` },
    ],
  },
  // The tests build into a temporary folder of their own; a build by hand lands in the ignored results.
  build: { ...web.build, outDir: "../test-results/kit-harness", emptyOutDir: true },
};
