// The people page: invitations and the company's staff.

export { PeoplePage, ProfileAssignMenu } from "./people-page";
export {
  allRoles,
  assignableRoles,
  heirsOf,
  inviteErrorOf,
  inviteLanguageOf,
  inviteLanguages,
  isEmailAddress,
  memberControls,
  staffErrorKey,
  type Invitation,
  type Member,
  type MemberControls,
  type Role,
} from "./model";
