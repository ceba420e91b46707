import { describe, expect, it } from "vitest";
import { groupTree, flattenGroups, type TicketGroup } from "@/inbox/data/groups";
import { ApiError } from "@/public";
import { groupErrorKey, groupNameTooLong, teamErrorKey } from "./errors";
import { moveTargets } from "./groups-rules";

describe("team and group failures", () => {
  it.each([
    [new ApiError(409, "name_taken", ""), "teams.nameTaken"],
    [new ApiError(409, "team_in_use", ""), "teams.inUse"],
    [new ApiError(412, "version_conflict", ""), "teams.stale"],
    [new ApiError(400, "invalid_request", ""), "teams.failed"],
    [new TypeError("offline"), "teams.failed"],
  ])("a team failure %o shows %s", (error, key) => {
    expect(teamErrorKey(error)).toBe(key);
  });

  it.each([
    [new ApiError(409, "whatever", ""), "groups.error.taken"],
    [new ApiError(400, "invalid_request", ""), "groups.error.invalid"],
    [new ApiError(412, "version_conflict", ""), "groups.error.failed"],
    [new ApiError(500, "internal", ""), "groups.error.failed"],
    [new TypeError("offline"), "groups.error.failed"],
  ])("a group failure %o shows %s", (error, key) => {
    expect(groupErrorKey(error)).toBe(key);
  });
});

describe("group name limit in code points", () => {
  it.each([
    ["😀".repeat(100), false],
    ["😀".repeat(101), true],
    [`  ${"a".repeat(100)}  `, false],
    ["a".repeat(101), true],
  ])("%s is too long: %s", (name, tooLong) => {
    expect(groupNameTooLong(name)).toBe(tooLong);
  });
});

describe("move targets", () => {
  const group = (id: string, parent: string | null, position = 0): TicketGroup => ({ id, parent_id: parent, position, name: id, color: null });
  // a ─ b ─ c ; a ─ d ; e
  const groups = [group("a", null, 0), group("b", "a", 0), group("c", "b", 0), group("d", "a", 1), group("e", null, 1)];
  const tree = groupTree(groups, "en");
  const flat = flattenGroups(tree);

  it.each([
    ["a", ["e"]],
    ["b", ["a", "d", "e"]],
    ["c", ["a", "b", "d", "e"]],
    ["e", ["a", "b", "c", "d"]],
  ])("%s may move into %j", (id, expected) => {
    expect(moveTargets(tree, flat, id).map((entry) => entry.group.id)).toEqual(expected);
  });
});
