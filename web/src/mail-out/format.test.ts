import { describe, expect, it } from "vitest";
import { QueryClient } from "@tanstack/react-query";
import { forwardFormat } from "./forward-dialog";
import { newMailFormat } from "./new-mail-dialog";
import { loadedHtml } from "./parts";

describe("format of a forward and of new mail", () => {
  it.each([
    { preference: "html", loaded: false, format: "html" },
    { preference: "text", loaded: true, format: "text" },
    { preference: "auto", loaded: true, format: "html" },
    { preference: "auto", loaded: false, format: "text" },
    { preference: "auto", loaded: undefined, format: "text" },
    { preference: undefined, loaded: true, format: "html" },
  ])("forward: $preference with loaded HTML $loaded", ({ preference, loaded, format }) => {
    expect(forwardFormat(preference, loaded)).toBe(format);
  });

  it.each([
    [undefined, "html"],
    ["auto", "html"],
    ["html", "html"],
    ["text", "text"],
  ])("new mail: %s", (preference, format) => {
    expect(newMailFormat(preference)).toBe(format);
  });

  it("reads the most recently loaded content of the forwarded messages only", () => {
    const client = new QueryClient();
    expect(loadedHtml(client, "t1", ["m1"])).toBeUndefined();
    client.setQueryData(["/tickets/t1/messages/m2/content", { format: "html" }], { body_html: "<p>x</p>" });
    expect(loadedHtml(client, "t1", ["m1"])).toBeUndefined();
    client.setQueryData(["/tickets/t1/messages/m1/content", { format: "html" }], { body_html: null });
    expect(loadedHtml(client, "t1", ["m1"])).toBe(false);
    expect(loadedHtml(client, "t1", ["m1", "m2"])).toBe(false);
  });
});
