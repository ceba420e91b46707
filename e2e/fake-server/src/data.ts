// The in-memory records of the fake server. Field names follow the JSON the web interface reads.

export type Role = "admin" | "agent" | "team_lead" | "auditor";
export type TicketStatus = "new" | "open" | "pending" | "resolved" | "closed";
export type Priority = "low" | "normal" | "high" | "urgent";

export interface Company {
  id: string;
  name: string;
  slug: string;
  site_login_url: string | null;
  version: number;
}

export interface User {
  id: string;
  name: string;
  email: string;
  role: Role;
  /** Every seeded person has this password. */
  password: string;
  /** "enabled": sign-in asks for a code; "setup_required": sign-in asks to set one up first. */
  totp: "none" | "enabled" | "setup_required";
  disabled: boolean;
  profile_id: string | null;
  team_ids: string[];
}

export interface RightGrant {
  right: string;
  scope: "own" | "all";
}

export interface Profile {
  id: string;
  name: string;
  rights: RightGrant[] | null;
  formats?: { new: "html" | "text" | "auto"; reply: "html" | "text" | "auto"; forward: "html" | "text" | "auto" };
  /** Lower-case extensions without the dot, or ["*"] for every file. */
  download_extensions?: string[];
  upload_extensions?: string[];
  version: number;
}

export interface Team {
  id: string;
  name: string;
  member_ids: string[];
  version: number;
}

export interface TicketGroup {
  id: string;
  parent_id: string | null;
  position: number;
  name: string;
  color: string | null;
  version: number;
}

export interface SavedView {
  id: string;
  parent_id: string | null;
  position: number;
  /** null for a built-in list, which the page names by its built-in kind. */
  name: string | null;
  builtin: string | null;
  icon: string | null;
  conditions: Record<string, unknown>;
  group_ids: string[];
  group_policy: "keep" | "always" | "if_different";
  roles: Role[];
  team_ids: string[];
  counted: boolean;
  highlight_unread: boolean;
  version: number;
}

export interface MailAccount {
  id: string;
  address: string;
  name: string;
  may_reply: boolean;
  default_group_id: string | null;
  status: "pending" | "active" | "degraded" | "disabled";
  version: number;
}

export interface Message {
  id: string;
  ticket_id: string;
  direction: "in" | "out";
  from: string;
  from_name: string | null;
  to: string[];
  subject: string;
  text: string;
  html: string;
  sent_at: string;
  attachments: { id: string; name: string; size: number; content_type: string }[];
}

export interface Ticket {
  id: string;
  number: number;
  version: number;
  subject: string;
  status: TicketStatus;
  priority: Priority;
  /** Read state per person: the ids of the people who have read the latest message. */
  read_by: string[];
  assignee_id: string | null;
  group_id: string | null;
  team_id?: string | null;
  mail_account_id: string;
  created_at: string;
  updated_at: string;
  sla_due_at: string | null;
  last_from: string | null;
  last_from_name: string | null;
  last_direction: "in" | "out";
  contact_email: string;
  has_attachments: boolean;
  attachments_bytes: number;
  newsletter: string | null;
  imported: boolean;
  tags: string[];
  trash: { deleted_by: string | null; purge_at: string } | null;
}

export interface Notification {
  id: string;
  user_id: string;
  type: string;
  count: number;
  read: boolean;
  ticket_id: string | null;
  ticket_number: number | null;
  object_type: string;
  object_id: string;
  actor: { type: string; id: string | null };
  updated_at: string;
}

export interface Change {
  seq: number;
  object_type: string;
  object_id: string;
  op: string;
  ticket_id?: string;
}

/** A person's saved reply draft of a ticket; `fields` are the members the composer sent. */
export interface Draft {
  id: string;
  ticket_id: string;
  author_id: string;
  fields: Record<string, unknown>;
  version: number;
  updated_at: string;
}

/** A customer's company, as the contacts screen groups addresses (not the company using the service). */
export interface CustomerCompany {
  id: string;
  name: string;
  version: number;
}

export interface Data {
  company: Company;
  users: User[];
  profiles: Profile[];
  teams: Team[];
  groups: TicketGroup[];
  views: SavedView[];
  mailAccounts: MailAccount[];
  tickets: Ticket[];
  messages: Message[];
  notifications: Notification[];
  drafts: Draft[];
  customerCompanies: CustomerCompany[];
  /** Who has which ticket open: ticket id -> user id -> last heartbeat (ms). */
  viewing: Map<string, Map<string, number>>;
  /** Records of later screens, keyed by collection name: see `collection` in the store. */
  extra: Map<string, unknown[]>;
  aiStatus: { enabled: boolean; available: boolean; legal_check: boolean };
}
