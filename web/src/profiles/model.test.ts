import type { RightGrant } from "@/app-shell";
import { ApiError } from "@/public";
import {
  draftOf,
  duplicateDraft,
  newDraft,
  parseExtensions,
  profileErrorKey,
  saveProfile,
  toggleGrant,
  type CatalogueEntry,
  type Profile,
  type SaveRequests,
} from "./model";

const personal: CatalogueEntry = { key: "filters.edit", section: "items", personal: true };
const plain: CatalogueEntry = { key: "sla.edit", section: "system", personal: false };
const other: RightGrant = { right: "tickets.delete", scope: "all" };

describe("toggleGrant", () => {
  // entry, existing scope, column, ticked -> the right's scope afterwards (none = no grant)
  it.each([
    [personal, "none", "all", true, "all"],
    [personal, "none", "own", true, "own"],
    [personal, "none", "all", false, "none"],
    [personal, "none", "own", false, "none"],
    [personal, "own", "all", true, "all"],
    [personal, "own", "own", true, "own"],
    [personal, "own", "all", false, "own"],
    [personal, "own", "own", false, "none"],
    [personal, "all", "all", true, "all"],
    [personal, "all", "own", true, "all"],
    [personal, "all", "all", false, "own"],
    [personal, "all", "own", false, "none"],
    [plain, "none", "all", true, "all"],
    [plain, "none", "all", false, "none"],
    [plain, "all", "all", true, "all"],
    [plain, "all", "all", false, "none"],
    [plain, "own", "all", false, "own"],
    [plain, "own", "all", true, "all"],
  ] as const)("%o with scope %s, %s column ticked %s gives %s", (entry, before, column, ticked, after) => {
    const grants: RightGrant[] = before === "none" ? [other] : [other, { right: entry.key, scope: before }];
    const next = toggleGrant(grants, entry, column, ticked);
    expect(next.filter((grant) => grant.right !== entry.key)).toEqual([other]);
    const mine = next.filter((grant) => grant.right === entry.key);
    expect(mine).toEqual(after === "none" ? [] : [{ right: entry.key, scope: after }]);
    expect(grants).toEqual(before === "none" ? [other] : [other, { right: entry.key, scope: before }]);
  });
});

describe("parseExtensions", () => {
  it.each([
    [".PDF; docx,, pdf", ["pdf", "docx"]],
    ["  jpg  png\tgif\n", ["jpg", "png", "gif"]],
    ["..tar.gz", [".tar.gz"]],
    ["Zip, ZIP,zip", ["zip"]],
    [" , ;", []],
  ])("%j reads as %j", (text, list) => {
    expect(parseExtensions(text)).toEqual(list);
  });
});

describe("profileErrorKey", () => {
  it.each([
    [new ApiError(409, "name_taken", ""), "profiles.nameTaken"],
    [new ApiError(409, "profile_in_use", ""), "profiles.inUse"],
    [new ApiError(412, "version_conflict", ""), "profiles.stale"],
    [new ApiError(412, "unknown", ""), "profiles.stale"],
    [new ApiError(403, "right_not_held", ""), "profiles.rightNotHeld"],
    [new ApiError(403, "would_lock_out", ""), "profiles.wouldLockOut"],
    [new ApiError(422, "profile_not_for_role", ""), "profiles.notForRole"],
    [new ApiError(409, "too_many_profiles", ""), "profiles.tooMany"],
    [new ApiError(500, "internal", ""), "profiles.failed"],
    [new ApiError(400, "toString", ""), "profiles.failed"],
    [new TypeError("offline"), "profiles.failed"],
  ])("%o shows %s", (failure, key) => {
    expect(profileErrorKey(failure)).toBe(key);
  });
});

describe("drafts", () => {
  it("starts a new profile with the documented defaults", () => {
    expect(newDraft()).toEqual({
      name: "",
      rights: [],
      formats: { new: "html", reply: "auto", forward: "auto" },
      download: ["*"],
      upload: ["*"],
      userIds: [],
    });
  });

  it("duplicates everything but the name and the users, without sharing the source's lists", () => {
    const source = draftOf({ name: "Desk", rights: [other], download_extensions: ["pdf"], user_ids: ["u1"] });
    const copy = duplicateDraft(source, "Desk (copy)");
    expect(copy).toEqual({ ...source, name: "Desk (copy)", userIds: [] });
    copy.rights.push({ right: "x", scope: "own" });
    copy.download.push("zip");
    expect(source.rights).toEqual([other]);
    expect(source.download).toEqual(["pdf"]);
  });
});

describe("saveProfile", () => {
  const written = (userIds: string[]): Profile => ({
    ...draftOf({}),
    id: "p1",
    version: 3,
    name: "Desk",
    rights: [],
    formats: { new: "html", reply: "auto", forward: "auto" },
    download_extensions: ["*"],
    upload_extensions: ["*"],
    user_ids: userIds,
  });
  const requests = (answer: Profile, users: () => Promise<unknown> = async () => undefined) => {
    const calls: string[] = [];
    const steps: SaveRequests = {
      create: async (body) => (calls.push(`create ${body.name}`), answer),
      replace: async (target, body) => (calls.push(`replace ${target.id}@${target.version} ${body.name}`), answer),
      setUsers: async (id, ids) => (calls.push(`users ${id} ${ids.join(",")}`), users()),
    };
    return { calls, steps };
  };

  // answer's users, chosen users -> whether the users request is sent
  it.each([
    [[], [], false],
    [["a", "b"], ["b", "a"], false],
    [["a"], ["a", "b"], true],
    [["a", "b"], ["a"], true],
    [["a", "a"], ["a", "b"], true],
    [[], ["a"], true],
  ])("answer %j, chosen %j: users request %s", async (answered, chosen, sent) => {
    const { calls, steps } = requests(written(answered));
    await saveProfile(null, { ...newDraft(), name: " Desk ", userIds: chosen }, steps);
    expect(calls).toEqual(sent ? ["create Desk", `users p1 ${chosen.join(",")}`] : ["create Desk"]);
  });

  it("replaces with the target's version, and reports a profile created before its users step fails", async () => {
    const { calls, steps } = requests(written([]), () => Promise.reject(new ApiError(500, "internal", "")));
    const heard: string[] = [];
    await expect(
      saveProfile(null, { ...newDraft(), name: "Desk", userIds: ["u1"] }, steps, (profile) => heard.push(profile.id)),
    ).rejects.toBeInstanceOf(ApiError);
    expect(heard).toEqual(["p1"]);
    await saveProfile({ id: "p1", version: 3 }, { ...newDraft(), name: "Desk", userIds: [] }, steps);
    expect(calls).toEqual(["create Desk", "users p1 u1", "replace p1@3 Desk"]);
  });
});
