import { settingsLinkOf } from "./navigation";
import { rightsOf, type RightGrant } from "./rights";
import { firstSettingsEntry, mayOpenSettingsEntry, settingsEntryOf, settingsMenu } from "./settings-menu";
import { announceTicketDeletion, markOwnDeletion, onTicketDeleted, ownDeletionMemory } from "./ticket-deleted";
import { queuedToasts, toast } from "./toast";
import { initialsOf, userMenuInitials } from "./users";

const grant = (right: string, scope: "own" | "all" = "all"): RightGrant => ({ right, scope });

describe("rightsOf", () => {
  it.each([
    // Without a profile (or while it loads) the role decides.
    { role: "admin", profile: undefined, right: "tickets.purge", holds: true, holdsOwn: true },
    { role: "admin", profile: { name: "no list" }, right: "tenant.edit", holds: true, holdsOwn: true },
    { role: "agent", profile: undefined, right: "users.edit", holds: false, holdsOwn: true },
    { role: "agent", profile: null, right: "filters.edit", holds: false, holdsOwn: true },
    { role: "agent", profile: undefined, right: "text_blocks.edit", holds: false, holdsOwn: true },
    { role: "agent", profile: undefined, right: "signature.unprotect", holds: true, holdsOwn: true },
    { role: "agent", profile: undefined, right: "tickets.delete", holds: true, holdsOwn: true },
    { role: "agent", profile: undefined, right: "mailboxes.edit", holds: false, holdsOwn: false },
    { role: "agent", profile: undefined, right: "reports.show", holds: false, holdsOwn: false },
    { role: "team_lead", profile: undefined, right: "users.edit", holds: false, holdsOwn: true },
    { role: "team_lead", profile: undefined, right: "reports.show", holds: true, holdsOwn: true },
    { role: "team_lead", profile: undefined, right: "newsletters.edit", holds: true, holdsOwn: true },
    { role: "team_lead", profile: undefined, right: "searches.share", holds: true, holdsOwn: true },
    { role: "team_lead", profile: undefined, right: "tenant.edit", holds: false, holdsOwn: false },
    { role: "auditor", profile: undefined, right: "audit.read", holds: true, holdsOwn: true },
    { role: "auditor", profile: undefined, right: "reports.show", holds: true, holdsOwn: true },
    { role: "auditor", profile: undefined, right: "archive.use", holds: false, holdsOwn: false },
    { role: "auditor", profile: undefined, right: "tickets.delete", holds: false, holdsOwn: false },
    { role: "guest", profile: undefined, right: "users.edit", holds: false, holdsOwn: false },
    // Names of the object's own machinery are not roles.
    { role: "constructor", profile: undefined, right: "users.edit", holds: false, holdsOwn: false },
    { role: "__proto__", profile: undefined, right: "users.edit", holds: false, holdsOwn: false },
    // A profile's rights list replaces the role's, administrators included.
    { role: "admin", profile: { rights: [grant("mailboxes.edit")] }, right: "mailboxes.edit", holds: true, holdsOwn: true },
    { role: "admin", profile: { rights: [grant("mailboxes.edit")] }, right: "tenant.edit", holds: false, holdsOwn: false },
    { role: "admin", profile: { rights: [] }, right: "tenant.edit", holds: false, holdsOwn: false },
    { role: "agent", profile: { rights: [grant("rules.edit", "own")] }, right: "rules.edit", holds: false, holdsOwn: true },
    { role: "agent", profile: { rights: [grant("rules.edit")] }, right: "rules.edit", holds: true, holdsOwn: true },
    { role: "agent", profile: { rights: [grant("rules.edit")] }, right: "tickets.delete", holds: false, holdsOwn: false },
    { role: "auditor", profile: { rights: [grant("archive.use", "own")] }, right: "audit.read", holds: false, holdsOwn: false },
    // A profile whose list is null carries none: the role decides.
    { role: "agent", profile: { rights: null }, right: "tickets.delete", holds: true, holdsOwn: true },
  ])("$role with $profile: holds($right) $holds, holdsOwn $holdsOwn", ({ role, profile, right, holds, holdsOwn }) => {
    const rights = rightsOf(role, profile);
    expect(rights.holds(right)).toBe(holds);
    expect(rights.holdsOwn(right)).toBe(holdsOwn);
    expect(rights.profile).toBe(profile);
  });
});

describe("settings menu", () => {
  it("lists the eighteen pages in four sections, each path once", () => {
    expect(settingsMenu.map((section) => section.title)).toEqual([
      "settings.section.company",
      "settings.section.mail",
      "settings.section.automation",
      "settings.section.data",
    ]);
    const paths = settingsMenu.flatMap((section) => section.entries.map((entry) => entry.path));
    expect(paths).toHaveLength(18);
    expect(new Set(paths).size).toBe(18);
    expect(settingsEntryOf("/settings/mailboxes/new")).toBeUndefined();
  });

  it.each([
    { who: "admin", role: "admin", rights: undefined, link: "/settings/mailboxes", first: "/settings/company" },
    { who: "agent", role: "agent", rights: undefined, link: undefined, first: undefined },
    { who: "team lead", role: "team_lead", rights: undefined, link: "/settings/newsletters", first: "/settings/newsletters" },
    { who: "auditor", role: "auditor", rights: undefined, link: "/settings/archive", first: "/settings/archive" },
    { who: "unknown role", role: "guest", rights: undefined, link: undefined, first: undefined },
    { who: "agent holding users.edit with scope own only", role: "agent", rights: [grant("users.edit", "own")], link: undefined, first: undefined },
    { who: "agent with sla.edit", role: "agent", rights: [grant("sla.edit")], link: "/settings/sla", first: "/settings/sla" },
    { who: "agent with trash's right", role: "agent", rights: [grant("privacy.edit")], link: "/settings/privacy", first: "/settings/privacy" },
    { who: "agent with mailboxes.edit and tenant.edit", role: "agent", rights: [grant("tenant.edit"), grant("mailboxes.edit")], link: "/settings/mailboxes", first: "/settings/company" },
    { who: "admin limited by a profile", role: "admin", rights: [grant("integrations.edit")], link: "/settings/webhooks", first: "/settings/webhooks" },
    { who: "admin whose profile grants nothing", role: "admin", rights: [], link: undefined, first: undefined },
  ])("$who: Settings leads to $link", ({ role, rights, link, first }) => {
    const held = rightsOf(role, rights === undefined ? undefined : { rights });
    expect(settingsLinkOf(held, role)).toBe(link);
    expect(firstSettingsEntry(held, role)).toBe(first);
  });

  it("opens the archive to auditors without archive.use, and to nobody else without it", () => {
    const archive = settingsEntryOf("/settings/archive")!;
    expect(mayOpenSettingsEntry(archive, rightsOf("auditor", { rights: [] }), "auditor")).toBe(true);
    expect(mayOpenSettingsEntry(archive, rightsOf("agent", undefined), "agent")).toBe(false);
    expect(mayOpenSettingsEntry(archive, rightsOf("agent", { rights: [grant("archive.use", "own")] }), "agent")).toBe(false);
    expect(mayOpenSettingsEntry(archive, rightsOf("agent", { rights: [grant("archive.use")] }), "agent")).toBe(true);
    const trash = settingsEntryOf("/settings/trash")!;
    expect(mayOpenSettingsEntry(trash, rightsOf("auditor", undefined), "auditor")).toBe(false);
  });
});

describe("toast store", () => {
  beforeEach(() => toast.dismiss());

  const ids = () => toast.snapshot().map((entry) => entry.id);
  const queuedIds = () => queuedToasts().map((entry) => entry.id);

  it("shows three, queues the rest in order and moves them up as toasts go", () => {
    for (const id of ["a", "b", "c", "d", "e"]) toast.info(id, { id });
    expect(ids()).toEqual(["a", "b", "c"]);
    expect(queuedIds()).toEqual(["d", "e"]);
    toast.dismiss("b");
    expect(ids()).toEqual(["a", "c", "d"]);
    expect(queuedIds()).toEqual(["e"]);
    toast.dismiss("e");
    expect(queuedIds()).toEqual([]);
    toast.dismiss("missing");
    expect(ids()).toEqual(["a", "c", "d"]);
    toast.info("f", { id: "f" });
    toast.dismiss();
    expect(ids()).toEqual([]);
    expect(queuedIds()).toEqual([]);
  });

  it("replaces a toast with the same id in place, visible or queued", () => {
    for (const id of ["a", "b", "c", "d"]) toast.info(id, { id });
    toast.error("B again", { id: "b" });
    toast.success("D again", { id: "d" });
    expect(toast.snapshot().map((entry) => [entry.id, entry.kind, entry.message])).toEqual([
      ["a", "info", "a"],
      ["b", "error", "B again"],
      ["c", "info", "c"],
    ]);
    expect(queuedToasts().map((entry) => [entry.id, entry.message])).toEqual([["d", "D again"]]);
  });

  it("numbers toasts without an id and answers the id", () => {
    const first = toast.success("one");
    const second = toast.success("two");
    expect(first).toMatch(/^toast-\d+$/);
    expect(second).toMatch(/^toast-\d+$/);
    expect(second).not.toBe(first);
    expect(ids()).toEqual([first, second]);
    expect(toast.warning("three", { id: "mine" })).toBe("mine");
  });

  it.each([
    { kind: "success", options: {}, duration: 5_000 },
    { kind: "info", options: {}, duration: 5_000 },
    { kind: "warning", options: {}, duration: 7_000 },
    { kind: "error", options: {}, duration: Infinity },
    { kind: "loading", options: {}, duration: Infinity },
    { kind: "success", options: { action: { label: "Undo", run: () => {} } }, duration: 8_000 },
    { kind: "warning", options: { action: { label: "Undo", run: () => {} } }, duration: 8_000 },
    { kind: "error", options: { action: { label: "Retry", run: () => {} } }, duration: Infinity },
    { kind: "error", options: { duration: 3_000 }, duration: 3_000 },
    { kind: "success", options: { duration: Infinity }, duration: Infinity },
  ] as const)("$kind with $options lasts $duration ms", ({ kind, options, duration }) => {
    const id = toast[kind]("message", options);
    expect(toast.snapshot().find((entry) => entry.id === id)?.duration).toBe(duration);
  });

  it("tells its listeners of every change and stops when they leave", () => {
    const listener = vi.fn();
    const leave = toast.subscribe(listener);
    toast.info("x", { id: "x" });
    toast.info("x2", { id: "x" });
    toast.dismiss("x");
    expect(listener).toHaveBeenCalledTimes(3);
    leave();
    toast.info("y");
    expect(listener).toHaveBeenCalledTimes(3);
  });

  it("promise: loading, then success under the same id with the result", async () => {
    let resolve!: (value: number) => void;
    const done = toast.promise(new Promise<number>((settle) => (resolve = settle)), {
      id: "save",
      loading: "Saving…",
      success: (count) => `Saved ${count}`,
      error: "Not saved",
    });
    expect(toast.snapshot()).toEqual([expect.objectContaining({ id: "save", kind: "loading", message: "Saving…" })]);
    resolve(3);
    await expect(done).resolves.toBe(3);
    expect(toast.snapshot()).toEqual([
      expect.objectContaining({ id: "save", kind: "success", message: "Saved 3", duration: 5_000 }),
    ]);
  });

  it("promise: a failure becomes an error toast in place and is passed on", async () => {
    toast.info("before", { id: "before" });
    const failure = new Error("down");
    const done = toast.promise(Promise.reject(failure), {
      loading: "Saving…",
      success: "Saved",
      error: (error) => `Not saved: ${(error as Error).message}`,
    });
    await expect(done).rejects.toBe(failure);
    expect(toast.snapshot().map((entry) => [entry.kind, entry.message])).toEqual([
      ["info", "before"],
      ["error", "Not saved: down"],
    ]);
  });

  it("runs an action once, dismissing its toast first; a failing action is ignored", async () => {
    const run = vi.fn(() => {
      expect(ids()).not.toContain("undo");
    });
    toast.success("Deleted", { id: "undo", action: { label: "Undo", run } });
    toast.runToastAction("undo");
    toast.runToastAction("undo");
    expect(run).toHaveBeenCalledTimes(1);

    toast.success("Thrown", { id: "t", action: { label: "Undo", run: () => { throw new Error("x"); } } });
    expect(() => toast.runToastAction("t")).not.toThrow();
    const rejected = vi.fn(() => Promise.reject(new Error("y")));
    toast.success("Rejected", { id: "r", action: { label: "Undo", run: rejected } });
    toast.runToastAction("r");
    await Promise.resolve();
    expect(rejected).toHaveBeenCalledTimes(1);
    expect(ids()).toEqual([]);

    toast.success("No action", { id: "plain" });
    toast.runToastAction("plain");
    expect(ids()).toEqual(["plain"]);
  });

  it("runs no action of a queued toast", () => {
    const run = vi.fn();
    for (const id of ["a", "b", "c"]) toast.info(id, { id });
    toast.success("Deleted", { id: "q", action: { label: "Undo", run } });
    toast.runToastAction("q");
    expect(run).not.toHaveBeenCalled();
    expect(queuedIds()).toEqual(["q"]);
  });
});

describe("own-deletion memory", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  function listen() {
    const seen: string[] = [];
    const stop = onTicketDeleted((id) => seen.push(id));
    return { seen, stop };
  }

  it("keeps an own deletion from being announced for 30 seconds, once", () => {
    const { seen, stop } = listen();
    markOwnDeletion("t1");
    vi.advanceTimersByTime(ownDeletionMemory - 1);
    announceTicketDeletion("t1");
    expect(seen).toEqual([]);
    // Remembered once: a second report is a real deletion news again.
    announceTicketDeletion("t1");
    expect(seen).toEqual(["t1"]);
    stop();
  });

  it("forgets it after 30 seconds", () => {
    const { seen, stop } = listen();
    markOwnDeletion("t2");
    vi.advanceTimersByTime(ownDeletionMemory);
    announceTicketDeletion("t2");
    expect(seen).toEqual(["t2"]);
    stop();
  });

  it("counts the 30 seconds from the last mark", () => {
    const { seen, stop } = listen();
    markOwnDeletion("t3");
    vi.advanceTimersByTime(20_000);
    markOwnDeletion("t3");
    vi.advanceTimersByTime(20_000);
    announceTicketDeletion("t3");
    expect(seen).toEqual([]);
    stop();
  });

  it("announces colleagues' deletions as a window event with the id, until unsubscribed", () => {
    const { seen, stop } = listen();
    const raw = vi.fn();
    window.addEventListener("corvane:ticket-deleted", raw);
    markOwnDeletion("mine");
    announceTicketDeletion("theirs");
    expect(seen).toEqual(["theirs"]);
    expect((raw.mock.calls[0]![0] as CustomEvent).detail).toBe("theirs");
    stop();
    announceTicketDeletion("later");
    expect(seen).toEqual(["theirs"]);
    window.removeEventListener("corvane:ticket-deleted", raw);
  });
});

describe("initials", () => {
  it.each([
    ["Anna Maria Schmidt", "AS"],
    ["anna schmidt", "AS"],
    ["  Anna   Schmidt  ", "AS"],
    ["Anna", "AN"],
    ["a", "A"],
    ["", ""],
    ["   ", ""],
    ["Ёжик Туманов", "ЁТ"],
    ["𝒜lice 𝒵eta", "𝒜𝒵"],
    ["𝒜𝒵", "𝒜𝒵"],
    ["😀 Smile", "😀S"],
    ["Łukasz\tŻak", "ŁŻ"],
  ])("initialsOf(%j) = %j", (name, initials) => {
    expect(initialsOf(name)).toBe(initials);
  });

  it.each([
    ["Anna Maria Schmidt", "AM"],
    ["anna schmidt", "AS"],
    ["Anna", "A"],
    ["", "?"],
    ["  ", "?"],
    ["Ёжик Туманов Петрович", "ЁТ"],
    ["𝒜lice 𝒵eta", "𝒜𝒵"],
    ["😀 Smile", "😀S"],
  ])("userMenuInitials(%j) = %j", (name, initials) => {
    expect(userMenuInitials(name)).toBe(initials);
  });
});
