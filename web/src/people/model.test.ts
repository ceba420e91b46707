import { ApiError } from "@/public";
import {
  assignableRoles,
  heirsOf,
  inviteErrorOf,
  inviteLanguageOf,
  isEmailAddress,
  memberControls,
  staffErrorKey,
  type Member,
} from "./model";

const member = (id: string, role: string, status = "active"): Member => ({ id, name: id, email: `${id}@x.test`, role, status });

describe("who sees which controls", () => {
  // my role, member role, the member is me, member status -> actions, roles locked, switch item, profile menu
  it.each([
    ["admin", "agent", false, "active", true, false, "disable", true],
    ["admin", "agent", false, "disabled", true, false, "enable", false],
    ["admin", "team_lead", false, "active", true, false, "disable", true],
    ["admin", "admin", false, "active", true, false, "disable", false],
    ["admin", "auditor", false, "active", true, false, "disable", false],
    ["admin", "admin", true, "active", true, true, null, false],
    ["team_lead", "agent", false, "active", true, false, "disable", true],
    ["team_lead", "team_lead", true, "active", true, false, null, true],
    ["team_lead", "admin", false, "active", false, false, null, false],
    ["team_lead", "auditor", false, "active", false, false, null, false],
    ["agent", "agent", false, "disabled", true, false, "enable", false],
  ] as const)("%s looking at a %s (self %s, %s)", (myRole, role, self, status, actions, rolesLocked, switchItem, profileMenu) => {
    const seen = member(self ? "me" : "other", role, status);
    expect(memberControls({ id: "me", role: myRole }, seen)).toEqual({ actions, rolesLocked, switchItem, profileMenu });
  });

  it("gives every role to an administrator only", () => {
    expect(assignableRoles("admin")).toEqual(["agent", "team_lead", "admin", "auditor"]);
    for (const role of ["team_lead", "agent", "auditor"]) expect(assignableRoles(role)).toEqual(["agent", "team_lead"]);
  });
});

describe("the heir of a disabled member", () => {
  it("is any active colleague but the member", () => {
    const leaving = member("b", "agent");
    const all = [member("a", "admin"), leaving, member("c", "agent", "disabled"), member("d", "team_lead")];
    expect(heirsOf(all, leaving).map((m) => m.id)).toEqual(["a", "d"]);
  });
});

describe("failure texts", () => {
  it.each([
    [new ApiError(409, "last_admin", ""), "staff.error.last_admin"],
    [new ApiError(409, "own_account", ""), "staff.error.own_account"],
    [new ApiError(422, "assignee_unavailable", ""), "staff.error.assignee_unavailable"],
    [new ApiError(403, "forbidden", ""), "staff.error.generic"],
    [new TypeError("offline"), "staff.error.generic"],
  ])("a staff change failing with %o shows %s", (failure, key) => {
    expect(staffErrorKey(failure)).toBe(key);
  });

  it.each([
    [new ApiError(409, "user_exists", ""), { field: "people.error.userExists" }],
    [new ApiError(409, "version_conflict", ""), { alert: "people.error.concurrent" }],
    [new ApiError(400, "invalid_request", ""), { alert: "people.error.invalid" }],
    [new ApiError(403, "forbidden", ""), { alert: "people.error.forbidden" }],
    [new ApiError(500, "internal", ""), { alert: "people.error.failed" }],
    [new TypeError("offline"), { alert: "people.error.failed" }],
  ])("an invitation failing with %o shows %j", (failure, shown) => {
    expect(inviteErrorOf(failure)).toEqual(shown);
  });
});

describe("the invite form", () => {
  it.each([
    ["ann@example.test", true],
    ["  ann@example.test ", true],
    ["a@b", true],
    ["ann@", false],
    ["@example.test", false],
    ["ann@@example.test", false],
    ["ann lee@example.test", false],
    ["", false],
  ])("%j is an address: %s", (text, valid) => {
    expect(isEmailAddress(text)).toBe(valid);
  });

  it.each([
    ["en", "en"],
    ["de", "de"],
    ["de-AT", "de"],
    ["ru", "ru"],
    ["fr", "ru"],
  ])("interface language %s invites in %s", (language, invite) => {
    expect(inviteLanguageOf(language)).toBe(invite);
  });
});
