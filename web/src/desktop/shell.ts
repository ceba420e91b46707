import { shellBridge } from "./bridge";

/** A shell command that failed; `code` is the command's error code or "internal". */
export class ShellError extends Error {
  override readonly name = "ShellError";
  readonly code: string;

  constructor(code: string) {
    super(code);
    this.code = code;
  }
}

/**
 * The code of a command's rejection: the member "code" of an error record,
 * "internal" for everything else (the shell's plain-text call errors among them).
 */
export function shellErrorCode(rejection: unknown): string {
  if (rejection !== null && typeof rejection === "object" && "code" in rejection) {
    return String((rejection as { code: unknown }).code);
  }
  return "internal";
}

/**
 * Calls a shell command with its named arguments and answers its JSON result.
 * Every failure becomes a `ShellError`; only "internal" ones are written to
 * the console, with the command's name and the rejection as it came.
 */
export async function invokeShell<T = unknown>(command: string, args?: object): Promise<T> {
  try {
    const bridge = shellBridge();
    if (!bridge) throw new Error("the window shell's bridge is not present");
    return (await bridge.invoke(command, args ?? {})) as T;
  } catch (rejection) {
    const code = shellErrorCode(rejection);
    if (code === "internal") console.error(`[Brindlecast] команда ${command} не выполнена`, rejection);
    throw new ShellError(code);
  }
}
