import { afterEach, describe, expect, it, vi } from "vitest";
import { installShellStub, type ShellStub } from "@/test/shell-stub";
import { ShellError, invokeShell, shellErrorCode } from "./shell";

let stub: ShellStub | undefined;
afterEach(() => {
  stub?.uninstall();
  stub = undefined;
  vi.restoreAllMocks();
});

describe("shellErrorCode", () => {
  it.each<[string, unknown, string]>([
    ["an error record", { code: "network" }, "network"],
    ["a record whose code is not text", { code: 7 }, "7"],
    ["a record whose code is null", { code: null }, "null"],
    ["the ACL refusal text", "Command update_details not allowed by ACL", "internal"],
    ["the unknown-command text", "Command foo not found", "internal"],
    ["an invalid-args text", "invalid args `id` for command `reveal_download`: invalid type", "internal"],
    ["a record without code", { message: "x" }, "internal"],
    ["null", null, "internal"],
    ["undefined", undefined, "internal"],
    ["a number", 42, "internal"],
    ["a thrown Error", new Error("boom"), "internal"],
  ])("%s gives %j", (_, rejection, code) => {
    expect(shellErrorCode(rejection)).toBe(code);
  });
});

describe("invokeShell", () => {
  it("answers the command's result and sends an absent arguments object as an empty one", async () => {
    stub = installShellStub({ results: { stored_server: "https://desk.example" } });
    await expect(invokeShell("stored_server")).resolves.toBe("https://desk.example");
    expect(stub.calls).toEqual([{ command: "stored_server", args: {} }]);
  });

  it.each<[string, unknown, string, boolean]>([
    ["an error record keeps its code, no console line", { code: "network" }, "network", false],
    ["an internal error record", { code: "internal" }, "internal", true],
    ["a refused command's text", "Command sign_in not allowed by ACL", "internal", true],
    ["an unknown command's text", "Command nope not found", "internal", true],
  ])("%s", async (_, rejection, code, logged) => {
    const console = vi.spyOn(globalThis.console, "error").mockImplementation(() => {});
    stub = installShellStub({ failures: { sign_in: rejection } });
    const error = await invokeShell("sign_in", { server: "x" }).catch((e: unknown) => e);
    expect(error).toBeInstanceOf(ShellError);
    expect(error).toMatchObject({ name: "ShellError", code, message: code });
    if (logged) {
      expect(console).toHaveBeenCalledTimes(1);
      expect(console).toHaveBeenCalledWith("[Brindlecast] команда sign_in не выполнена", rejection);
    } else expect(console).not.toHaveBeenCalled();
  });

  it("fails with internal when the page has no shell bridge", async () => {
    const console = vi.spyOn(globalThis.console, "error").mockImplementation(() => {});
    await expect(invokeShell("update_healthy")).rejects.toMatchObject({ code: "internal" });
    expect(console).toHaveBeenCalledTimes(1);
  });
});
