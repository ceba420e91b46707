// The test run replaces style sheets with nothing, so the sheet is read as a file.
const fileSystem = "node:fs";
const { readFileSync } = (await import(/* @vite-ignore */ fileSystem)) as {
  readFileSync(path: string, encoding: "utf8"): string;
};
const here = decodeURIComponent(new URL(import.meta.url).pathname);
const styles = readFileSync(here.replace(/ui\/[^/]+$/, "styles.css"), "utf8");

// The custom properties that each top-level rule of the style sheet declares, by selector.
function declarationsBySelector(css: string): Map<string, Map<string, string>> {
  const result = new Map<string, Map<string, string>>();
  const withoutComments = css.replace(/\/\*[\s\S]*?\*\//g, "");
  for (const match of withoutComments.matchAll(/([^{};]+)\{([^{}]*)\}/g)) {
    const declarations = new Map<string, string>();
    for (const declaration of match[2]!.matchAll(/(--[\w-]+)\s*:\s*([^;]+);/g)) {
      declarations.set(declaration[1]!, declaration[2]!.trim());
    }
    for (const selector of match[1]!.split(",").map((part) => part.trim())) {
      const merged = result.get(selector) ?? new Map<string, string>();
      for (const [name, value] of declarations) merged.set(name, value);
      result.set(selector, merged);
    }
  }
  return result;
}

describe("theme tokens", () => {
  const rules = declarationsBySelector(styles);
  const light = rules.get(":root")!;
  const dark = rules.get(".dark")!;

  // A custom property takes the values it refers to where it is declared; beneath .dark it is
  // inherited as computed on the root unless .dark declares it again.
  it("declare again beneath .dark every token made from a token the dark set changes", () => {
    const stale = [...light]
      .filter(([, value]) => [...value.matchAll(/var\((--[\w-]+)\)/g)].some(([, used]) => dark.has(used!)))
      .filter(([name]) => !dark.has(name))
      .map(([name]) => name);
    expect(stale).toEqual([]);
    expect(dark.get("--sidebar")).toBe("var(--muted)");
    expect(dark.get("--sidebar-ring")).toBe("var(--ring)");
  });
});
