import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { StrictMode } from "react";
import { initTexts, setLanguage } from "@/i18n";
import { installShellStub, type ShellStub } from "@/test/shell-stub";
import {
  chooseView,
  isActive,
  mergeDetails,
  percentage,
  releaseDateText,
  type ReleaseDetails,
  type UpdateDetails,
  type UpdateProgress,
} from "./details";
import { UpdaterPage } from "./updater-page";

const idle: UpdateProgress = { state: "idle", downloaded: 0, total: null, error: null };

function release(parts: Partial<ReleaseDetails> = {}): ReleaseDetails {
  return {
    version: "0.29.0",
    channel: "stable",
    released_at: "2025-12-30T10:00:00Z",
    mandatory: false,
    rollback: false,
    size: 52_428_800,
    notes: { new: ["Faster lists"], fixed: ["Drafts keep their signature"], security: [] },
    ...parts,
  };
}

function details(parts: Partial<UpdateDetails> = {}): UpdateDetails {
  return { current: "0.28.1", offer: null, installed: null, returned_from: null, progress: idle, ...parts };
}

let stub: ShellStub | undefined;

/** A shell whose update commands answer from `shell`; each answer may be changed by the test. */
interface FakeShell {
  details: UpdateDetails;
  progress: UpdateProgress[];
  failures: Partial<Record<string, unknown>>;
  onAction?: (command: string) => void;
  /** While set, progress answers wait for it. */
  slowProgress?: Promise<void>;
}

function show(initial: UpdateDetails): { shell: FakeShell; calls: () => string[] } {
  const shell: FakeShell = { details: initial, progress: [], failures: {} };
  const answer = (command: string, value: () => unknown) => () => {
    if (command in shell.failures) throw shell.failures[command];
    return value();
  };
  const action = (command: string) =>
    answer(command, () => {
      shell.onAction?.(command);
      return null;
    });
  stub = installShellStub({
    label: "updater",
    handlers: {
      update_details: answer("update_details", () => shell.details),
      update_progress: async () => {
        await shell.slowProgress;
        return answer("update_progress", () => shell.progress.shift() ?? shell.details.progress)();
      },
      update_install: action("update_install"),
      update_later: action("update_later"),
      update_skip: action("update_skip"),
      update_next_launch: action("update_next_launch"),
      update_dismiss: action("update_dismiss"),
    },
  });
  render(
    <StrictMode>
      <UpdaterPage />
    </StrictMode>,
  );
  return { shell, calls: () => stub!.calls.map((call) => call.command) };
}

beforeEach(async () => {
  await initTexts("en");
  await setLanguage("en");
});

afterEach(() => {
  stub?.uninstall();
  stub = undefined;
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("what the page derives from the details", () => {
  it.each<[string, UpdateDetails | null, boolean, string]>([
    ["a failed call", details({ offer: release() }), true, "unavailable"],
    ["no answer yet", null, false, "loading"],
    ["a return without offer", details({ returned_from: "0.29.0" }), false, "returned"],
    ["an installed release without offer", details({ installed: release() }), false, "whats-new"],
    ["an offer beside a return", details({ offer: release(), returned_from: "0.29.0" }), false, "offer"],
    ["an offer beside an installed release", details({ offer: release(), installed: release() }), false, "offer"],
    ["nothing at all", details(), false, "up-to-date"],
  ])("%s", (_, answer, unavailable, view) => {
    expect(chooseView(answer, unavailable)).toBe(view);
  });

  it.each<[number, number | null, number | null]>([
    [0, 1000, 0],
    [333, 1000, 33],
    [995, 1000, 100],
    [2000, 1000, 100],
    [10, 0, null],
    [10, null, null],
  ])("%d of %s bytes is %s %%", (downloaded, total, percent) => {
    expect(percentage({ state: "downloading", downloaded, total, error: null })).toBe(percent);
  });

  it("an answer without offer during an installation keeps the release in view", () => {
    const shown = details({ offer: release() });
    const running = details({ progress: { state: "downloading", downloaded: 0, total: null, error: null } });
    const failed = details({ progress: { state: "failed", downloaded: 0, total: null, error: "busy" } });
    expect(mergeDetails(shown, running).offer).toEqual(release());
    expect(mergeDetails(shown, failed).offer).toEqual(release());
    expect(mergeDetails(shown, details()).offer).toBeNull();
    expect(mergeDetails(null, running).offer).toBeNull();
    const newer = details({ offer: release({ version: "0.29.1" }), progress: running.progress });
    expect(mergeDetails(shown, newer).offer?.version).toBe("0.29.1");
  });

  describe.each(["Europe/Berlin", "America/New_York"])("the release date in %s", (zone) => {
    beforeEach(() => {
      vi.stubEnv("TZ", zone);
    });
    afterEach(() => {
      vi.unstubAllEnvs();
    });

    it.each<[string | null, string, string | null]>([
      ["2024-05-01", "en", "May 1, 2024"],
      ["2024-05-01", "de", "1. Mai 2024"],
      ["2025-12-30T10:00:00Z", "en", "December 30, 2025"],
      ["2024-13-01", "en", null],
      ["2024-02-30", "en", null],
      ["soon", "en", null],
      [null, "en", null],
    ])("%s in %s is %s", (text, language, shown) => {
      expect(releaseDateText(text, language)).toBe(shown);
    });
  });

  it("only downloading, waiting and installing are active", () => {
    const states = ["idle", "downloading", "waiting", "installing", "failed"] as const;
    expect(states.filter((state) => isActive({ ...idle, state }))).toEqual(["downloading", "waiting", "installing"]);
  });
});

describe("the offer view", () => {
  it("shows the heading, the facts, the notes and the four choices in order", async () => {
    show(details({ offer: release({ channel: "beta", notes: { new: ["Faster lists"], fixed: [], security: ["TLS 1.3 only"] } }) }));
    expect(await screen.findByRole("heading", { level: 1, name: "Version 0.29.0 is available" })).toBeInTheDocument();
    expect(screen.getByText("Installed 0.28.1 · December 30, 2025 · 50 MB · beta")).toBeInTheDocument();
    const sections = screen.getAllByRole("heading", { level: 2 }).map((heading) => heading.textContent);
    expect(sections).toEqual(["New", "Security"]);
    expect(screen.getAllByRole("list").map((list) => list.textContent)).toEqual(["Faster lists", "TLS 1.3 only"]);
    const buttons = screen.getAllByRole("button").map((button) => button.textContent);
    expect(buttons).toEqual(["Skip this version", "Remind me later", "On next launch", "Install now"]);
    expect(screen.queryByRole("alert")).not.toBeInTheDocument();
    expect(stub!.calls[0]).toEqual({ command: "update_details", args: { language: "en" } });
  });

  it("a mandatory roll-back release: its title and alerts, and no way to skip or postpone", async () => {
    show(details({ offer: release({ mandatory: true, rollback: true, released_at: null, size: null, notes: { new: [], fixed: [], security: [] } }) }));
    expect(await screen.findByRole("heading", { name: "Going back to version 0.29.0" })).toBeInTheDocument();
    expect(screen.getByText("Installed 0.28.1")).toBeInTheDocument();
    expect(screen.getByRole("alert")).toHaveTextContent(
      "Required update: without it the server will soon stop accepting this version.",
    );
    expect(screen.getByText("The installed version was withdrawn. Brindlecast returns to a verified version.")).toBeInTheDocument();
    expect(screen.getByText("No release notes attached.")).toBeInTheDocument();
    expect(screen.getAllByRole("button").map((button) => button.textContent)).toEqual(["On next launch", "Install now"]);
  });

  it("asks again in the new language when the language changes, and shows those notes", async () => {
    const { shell } = show(details({ offer: release() }));
    await screen.findByText("Faster lists");
    shell.details = details({ offer: release({ notes: { new: ["Schnellere Listen"], fixed: [], security: [] } }) });
    await act(() => setLanguage("de"));
    expect(await screen.findByText("Schnellere Listen")).toBeInTheDocument();
    expect(screen.getByRole("heading", { level: 1 })).toHaveTextContent("Version 0.29.0 ist verfügbar");
    expect(stub!.calls.at(-1)).toEqual({ command: "update_details", args: { language: "de" } });
  });
});

describe("installing", () => {
  it("follows the progress every 400 ms until the installation fails, then offers Retry", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"], shouldAdvanceTime: true });
    const { shell, calls } = show(details({ offer: release() }));
    shell.onAction = (command) => {
      // The install task holds the release outside the offer field while it runs.
      if (command === "update_install") {
        shell.details = details({ progress: { state: "downloading", downloaded: 0, total: 2000, error: null } });
      }
    };
    fireEvent.click(await screen.findByRole("button", { name: "Install now" }));
    const status = await screen.findByRole("status");
    expect(status).toHaveTextContent("Downloading… 0 %");
    expect(screen.queryByRole("button")).not.toBeInTheDocument();

    const steps: [UpdateProgress, string, string | null][] = [
      [{ state: "downloading", downloaded: 1000, total: 2000, error: null }, "Downloading… 50 %", "50"],
      [{ state: "waiting", downloaded: 2000, total: 2000, error: null }, "Waiting for sending to finish…", "100"],
      [{ state: "installing", downloaded: 2000, total: 2000, error: null }, "Installing… Brindlecast will restart", "100"],
    ];
    for (const [progress, label, value] of steps) {
      shell.progress.push(progress);
      await act(() => vi.advanceTimersByTimeAsync(400));
      await waitFor(() => expect(screen.getByRole("status")).toHaveTextContent(label));
      expect(screen.getByRole("progressbar", { name: label })).toHaveAttribute("value", value);
    }

    shell.progress.push({ state: "failed", downloaded: 2000, total: 2000, error: "install_failed" });
    await act(() => vi.advanceTimersByTimeAsync(400));
    const alert = await screen.findByRole("alert");
    expect(within(alert).getByText("The update failed")).toBeInTheDocument();
    expect(within(alert).getByText("Code for support: install_failed")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Retry" })).toBeInTheDocument();

    // The polling stopped with the failure.
    const asked = calls().filter((command) => command === "update_progress").length;
    await act(() => vi.advanceTimersByTimeAsync(2000));
    expect(calls().filter((command) => command === "update_progress")).toHaveLength(asked);

    expect(screen.getByRole("heading", { level: 1 })).toHaveTextContent("Version 0.29.0 is available");

    // Retry is update_install again, and the release stays in view.
    fireEvent.click(screen.getByRole("button", { name: "Retry" }));
    await waitFor(() => expect(calls().filter((command) => command === "update_install")).toHaveLength(2));
    expect(await screen.findByRole("status")).toHaveTextContent("Downloading… 0 %");
    expect(screen.getByRole("heading", { level: 1 })).toHaveTextContent("Version 0.29.0 is available");
  });

  it("asks for the progress again only a poll interval after the previous answer, never while one is pending", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "setInterval", "clearInterval"], shouldAdvanceTime: true });
    const { shell, calls } = show(details({ offer: release(), progress: { state: "downloading", downloaded: 0, total: 10, error: null } }));
    await screen.findByRole("status");
    let answer = () => {};
    shell.slowProgress = new Promise<void>((resolve) => (answer = resolve));
    const asked = () => calls().filter((command) => command === "update_progress").length;
    await act(() => vi.advanceTimersByTimeAsync(400));
    expect(asked()).toBe(1);
    // A slow answer: no second request meanwhile, however long it takes.
    await act(() => vi.advanceTimersByTimeAsync(5_000));
    expect(asked()).toBe(1);
    shell.progress.push({ state: "downloading", downloaded: 5, total: 10, error: null });
    shell.slowProgress = undefined;
    await act(async () => answer());
    await waitFor(() => expect(screen.getByRole("status")).toHaveTextContent("Downloading… 50 %"));
    // And after the answer, the next request.
    await act(() => vi.advanceTimersByTimeAsync(400));
    await waitFor(() => expect(asked()).toBe(2));
  });

  it("an unknown size shows 0 % and an indeterminate bar", async () => {
    show(details({ offer: release(), progress: { state: "downloading", downloaded: 4096, total: null, error: null } }));
    expect(await screen.findByRole("status")).toHaveTextContent("Downloading… 0 %");
    expect(screen.getByRole("progressbar")).not.toHaveAttribute("value");
  });

  it.each<[string, string | null, string[]]>([
    ["busy shows only the busy alert", "busy", ["A message or attachment is still being sent. Press “Retry” once it is done."]],
    ["a download failure shows its code", "download_failed", ["The update failedCode for support: download_failed"]],
    ["no code is internal", null, ["The update failedCode for support: internal"]],
  ])("%s", async (_, error, alerts) => {
    show(details({ offer: release(), progress: { state: "failed", downloaded: 10, total: 20, error } }));
    await screen.findByRole("button", { name: "Retry" });
    expect(screen.getAllByRole("alert").map((alert) => alert.textContent)).toEqual(alerts);
  });
});

describe("the choices", () => {
  it.each<[string, string, unknown, string]>([
    ["a mandatory refusal", "Remind me later", { code: "mandatory" }, "This update is required and cannot be postponed."],
    ["an outdated offer", "Skip this version", { code: "no_update" }, "The offer is out of date. Close the window — Brindlecast will check again."],
    ["an internal code", "On next launch", { code: "internal" }, "The update failed"],
    ["a plain-text rejection", "Install now", "state not managed for field `updates` on command `update_install`", "The update failed"],
    ["a code without a text of its own", "Remind me later", { code: "key_store" }, "The update failed"],
  ])("%s is shown", async (_, button, rejection, text) => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const command = { "Remind me later": "update_later", "Skip this version": "update_skip", "On next launch": "update_next_launch", "Install now": "update_install" }[button]!;
    const { shell, calls } = show(details({ offer: release() }));
    shell.failures[command] = rejection;
    fireEvent.click(await screen.findByRole("button", { name: button }));
    expect(await screen.findByRole("alert")).toHaveTextContent(text);
    expect(calls().filter((name) => name === "update_details")).not.toHaveLength(0);

    // The next action clears the error first; its success reloads the details.
    delete shell.failures[command];
    const before = calls().length;
    fireEvent.click(screen.getByRole("button", { name: button }));
    await waitFor(() => expect(screen.queryByRole("alert")).not.toBeInTheDocument());
    await waitFor(() => expect(calls().slice(before)).toEqual([command, "update_details"]));
  });
});

describe("the other views", () => {
  it("the return to the previous version, closed with update_dismiss", async () => {
    const { shell, calls } = show(details({ returned_from: "0.29.0" }));
    expect(await screen.findByRole("heading", { name: "Running version 0.28.1" })).toBeInTheDocument();
    expect(screen.getByRole("status")).toHaveTextContent(
      "Version 0.29.0 did not start properly, so Brindlecast went back to the previous one. It will not offer that version again.",
    );
    shell.failures.update_dismiss = { code: "internal" };
    fireEvent.click(screen.getByRole("button", { name: "Close" }));
    await waitFor(() => expect(calls()).toContain("update_dismiss"));
    // Its failure is ignored.
    expect(screen.queryByRole("alert")).not.toBeInTheDocument();
    expect(screen.getByRole("heading", { name: "Running version 0.28.1" })).toBeInTheDocument();
  });

  it("what's new in the installed version", async () => {
    const { calls } = show(details({ current: "0.29.0", installed: release() }));
    expect(await screen.findByRole("heading", { level: 1, name: "What's new in version 0.29.0" })).toBeInTheDocument();
    expect(screen.getByText("Drafts keep their signature")).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "Close" }));
    await waitFor(() => expect(calls()).toContain("update_dismiss"));
  });

  it("up to date", async () => {
    show(details());
    expect(await screen.findByRole("status")).toHaveTextContent("You have the latest version (0.28.1)");
  });

  it("a failing details call shows that the details are unavailable", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    stub = installShellStub({ label: "updater", failures: { update_details: "Command update_details not allowed by ACL" } });
    render(<UpdaterPage />);
    expect(await screen.findByRole("alert")).toHaveTextContent("Update details are unavailable");
  });

  it("a failing progress call replaces the whole page by the unavailable alert", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"], shouldAdvanceTime: true });
    vi.spyOn(console, "error").mockImplementation(() => {});
    const { shell } = show(details({ offer: release(), progress: { state: "downloading", downloaded: 1, total: 10, error: null } }));
    await screen.findByRole("status");
    shell.failures.update_progress = { code: "internal" };
    await act(() => vi.advanceTimersByTimeAsync(400));
    expect(await screen.findByRole("alert")).toHaveTextContent("Update details are unavailable");
    expect(screen.queryByRole("heading")).not.toBeInTheDocument();
    expect(screen.queryByRole("status")).not.toBeInTheDocument();
  });
});
