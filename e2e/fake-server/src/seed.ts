import type {
  Data,
  MailAccount,
  Message,
  Notification,
  Priority,
  Profile,
  SavedView,
  Team,
  Ticket,
  TicketGroup,
  TicketStatus,
  User,
} from "./data.js";
import { Rng, iso } from "./util.js";
import { seedAutomation } from "./seed-automation.js";
import { seedTemplates } from "./seed-templates.js";
import { seedArchive } from "./seed-archive.js";

/** The password of every seeded person. */
export const SEED_PASSWORD = "Correct-Horse-7";
/** The authenticator code that the fake server accepts for every person with two-factor sign-in. */
export const SEED_TOTP_CODE = "123456";
/** Recovery codes accepted for every person with two-factor sign-in (each works any number of times here). */
export const SEED_RECOVERY_CODE = "ABCD-EFGH-IJKL-MNOP";

/** Addresses of the seeded people, by what tests use them for. */
export const SEED_USERS = {
  admin: "admin@northwind.test",
  agent: "agent@northwind.test",
  agent2: "mira@northwind.test",
  teamLead: "lead@northwind.test",
  auditor: "auditor@northwind.test",
  totp: "secure@northwind.test",
  totpSetup: "newadmin@northwind.test",
  disabled: "former@northwind.test",
} as const;

/** Invitation links the seed holds (their tokens go after "/invite#"): one for a new person, one for an address with an account. */
export const SEED_INVITATIONS = {
  newPerson: { token: "1a".repeat(32), email: "nora@northwind.test", role: "team_lead" },
  existing: { token: "2b".repeat(32), email: "agent@northwind.test", role: "agent" },
} as const;

/** The company settings the seed starts with (GET /tenant/settings). */
export const SEED_TENANT_SETTINGS = {
  timezone: "Europe/Berlin",
  remote_images: "ask",
  max_message_bytes: 10_000_000,
  shared_file_days: 14,
  ai_enabled: true,
  legal_check_enabled: false,
  signature_required: false,
} as const;

/** The company signature the seed starts with: the fallback, the default of the group "Support". */
export const SEED_SIGNATURE = {
  name: "Northwind support",
  body_html: "<p>Kind regards</p><p>{{agent.name}}, Northwind support</p>",
  body_text: "Kind regards\n\n{{agent.name}}, Northwind support",
} as const;

/** The company's trusted sender domains in the seed. */
export const SEED_TRUSTED_DOMAINS = ["supplier.example"] as const;

export interface SeedOptions {
  /** Seed of the generator; the same seed gives the same data. */
  seed?: number;
  /** Number of tickets; a few hundred by default. */
  tickets?: number;
  /** The time the data is arranged around (ms since 1970); default the start time. */
  now?: number;
}

const FIRST = ["Anna", "Boris", "Clara", "David", "Elena", "Felix", "Greta", "Hugo", "Ines", "Jonas", "Katya", "Lukas"];
const LAST = ["Berg", "Novak", "Schmidt", "Ivanova", "Keller", "Moreau", "Petrov", "Lang", "Weber", "Sokolova"];
const DOMAINS = ["example.com", "mail.example.org", "shop.example.net", "client.example"];
const TOPICS = [
  "Order {n} has not arrived",
  "Refund for invoice {n}",
  "Wrong size delivered",
  "Question about my subscription",
  "Cannot log in to the customer portal",
  "Damaged parcel, order {n}",
  "Change of delivery address",
  "Invoice copy needed",
  "Warranty claim for item {n}",
  "Bulk order enquiry",
  "Заказ {n} не пришёл",
  "Rückfrage zur Rechnung {n}",
];
const NEWSLETTER_REASONS = ["list_unsubscribe", "esp", "list_id", "precedence", "noreply"];

function user(rng: Rng, name: string, email: string, role: User["role"], extra: Partial<User> = {}): User {
  return {
    id: rng.uuid(),
    name,
    email,
    role,
    password: SEED_PASSWORD,
    totp: "none",
    disabled: false,
    profile_id: null,
    team_ids: [],
    ...extra,
  };
}

export function seedData(options: SeedOptions = {}): Data {
  const rng = new Rng(options.seed ?? 20261231);
  const now = options.now ?? Date.now();
  const ticketCount = options.tickets ?? 320;

  const company = {
    id: rng.uuid(),
    name: "Northwind Trading",
    slug: "northwind",
    site_login_url: null,
    version: 1,
  };

  const supportProfile: Profile = {
    id: rng.uuid(),
    name: "Support desk",
    rights: [
      { right: "users.edit", scope: "own" },
      { right: "filters.edit", scope: "own" },
      { right: "text_blocks.edit", scope: "own" },
      { right: "signature.unprotect", scope: "all" },
      { right: "tickets.delete", scope: "all" },
      { right: "templates.edit", scope: "all" },
    ],
    formats: { new: "html", reply: "auto", forward: "auto" },
    download_extensions: ["*"],
    upload_extensions: ["*"],
    version: 1,
  };
  const profiles = [supportProfile];

  const users: User[] = [
    user(rng, "Alice Admin", "admin@northwind.test", "admin"),
    user(rng, "Aaron Agent", "agent@northwind.test", "agent"),
    user(rng, "Mira Kowalski", "mira@northwind.test", "agent", { profile_id: supportProfile.id }),
    user(rng, "Leo Lead", "lead@northwind.test", "team_lead"),
    user(rng, "Audrey Auditor", "auditor@northwind.test", "auditor"),
    user(rng, "Sam Secure", "secure@northwind.test", "agent", { totp: "enabled" }),
    user(rng, "Nina Newadmin", "newadmin@northwind.test", "admin", { totp: "setup_required" }),
    user(rng, "Frank Former", "former@northwind.test", "agent", { disabled: true }),
  ];
  const agents = users.filter((u) => !u.disabled && (u.role === "agent" || u.role === "team_lead" || u.role === "admin"));

  const team: Team = {
    id: rng.uuid(),
    name: "First line",
    member_ids: [users[1]!.id, users[2]!.id, users[3]!.id],
    version: 1,
  };
  for (const id of team.member_ids) users.find((u) => u.id === id)!.team_ids.push(team.id);
  const teams = [team];

  const groups: TicketGroup[] = [];
  const addGroup = (name: string, parent: TicketGroup | null, color: string | null): TicketGroup => {
    const g: TicketGroup = {
      id: rng.uuid(),
      parent_id: parent?.id ?? null,
      position: groups.filter((x) => x.parent_id === (parent?.id ?? null)).length,
      name,
      color,
      version: 1,
    };
    groups.push(g);
    return g;
  };
  const sales = addGroup("Sales", null, "blue");
  const support = addGroup("Support", null, "green");
  addGroup("Returns", support, null);
  addGroup("Warranty", support, "amber");
  const billing = addGroup("Billing", null, "violet");
  addGroup("Wholesale", sales, null);

  const mailAccounts: MailAccount[] = [
    {
      id: rng.uuid(),
      address: "support@northwind.test",
      name: "Northwind Support",
      may_reply: true,
      default_group_id: support.id,
      status: "active",
      version: 1,
    },
    {
      id: rng.uuid(),
      address: "sales@northwind.test",
      name: "Northwind Sales",
      may_reply: true,
      default_group_id: sales.id,
      status: "active",
      version: 1,
    },
    {
      id: rng.uuid(),
      address: "billing@northwind.test",
      name: "Billing",
      may_reply: false,
      default_group_id: billing.id,
      status: "active",
      version: 1,
    },
  ];

  const builtins: [string, string, Record<string, unknown>][] = [
    ["mine", "user", { view: "mine", stage: "active" }],
    ["unassigned", "inbox", { view: "unassigned", stage: "active" }],
    ["all", "inbox", { view: "all", stage: "active" }],
    ["overdue", "alert", { view: "all", overdue: true }],
    ["done", "check", { view: "all", stage: "done" }],
    ["sent", "send", { view: "all", sent: true }],
    ["newsletters", "newspaper", { view: "all", newsletters: true }],
    ["trash", "trash", { view: "all", trash: true }],
  ];
  const views: SavedView[] = builtins.map(([builtin, icon, conditions], position) => ({
    id: rng.uuid(),
    parent_id: null,
    position,
    name: null,
    builtin,
    icon,
    conditions,
    group_ids: [],
    group_policy: "keep",
    roles: [],
    team_ids: [],
    counted: builtin === "mine" || builtin === "unassigned",
    highlight_unread: builtin === "mine",
    version: 1,
  }));
  views.push({
    id: rng.uuid(),
    parent_id: null,
    position: views.length,
    name: "Urgent returns",
    builtin: null,
    icon: "flag",
    conditions: { view: "all", stage: "active", tag: "return" },
    group_ids: [groups[2]!.id],
    group_policy: "always",
    roles: [],
    team_ids: [],
    counted: true,
    highlight_unread: false,
    version: 1,
  });

  const tickets: Ticket[] = [];
  const messages: Message[] = [];
  const statuses: TicketStatus[] = ["new", "new", "open", "open", "open", "pending", "resolved", "closed"];
  const priorities: Priority[] = ["low", "normal", "normal", "normal", "high", "urgent"];
  for (let i = 0; i < ticketCount; i++) {
    const first = rng.pick(FIRST);
    const last = rng.pick(LAST);
    const contact = `${first}.${last}${i % 7}@${rng.pick(DOMAINS)}`.toLowerCase();
    const account = rng.pick(mailAccounts);
    const status = rng.pick(statuses);
    // Spread over the last 120 days, newest first for low numbers.
    const updated = now - Math.floor((i / ticketCount) * 120 * 86400_000) - rng.int(0, 3_600_000);
    const created = updated - rng.int(0, 10) * 86400_000 - rng.int(60_000, 3_600_000);
    const newsletter = rng.chance(0.06) ? rng.pick(NEWSLETTER_REASONS) : null;
    const assignee = status === "new" && rng.chance(0.6) ? null : rng.chance(0.15) ? null : rng.pick(agents).id;
    const group = rng.chance(0.15) ? null : rng.chance(0.5) ? account.default_group_id : rng.pick(groups).id;
    const slaDue =
      status === "resolved" || status === "closed" || newsletter
        ? null
        : iso(now + rng.int(-3 * 86400, 5 * 86400) * 1000);
    const id = rng.uuid();
    const subject = rng.pick(TOPICS).replace("{n}", String(10000 + rng.int(0, 89999)));
    const count = rng.int(1, 4);
    const ticketMessages: Message[] = [];
    for (let m = 0; m < count; m++) {
      const direction: "in" | "out" = m % 2 === 0 ? "in" : "out";
      const at = created + Math.floor(((updated - created) * m) / Math.max(1, count - 1));
      const attachments =
        direction === "in" && rng.chance(0.2)
          ? [{ id: rng.uuid(), name: `scan-${m + 1}.pdf`, size: rng.int(20_000, 900_000), content_type: "application/pdf" }]
          : [];
      const text =
        direction === "in"
          ? `Hello,\n\n${subject}. Could you please help?\n\nKind regards,\n${first} ${last}`
          : `Dear ${first},\n\nthank you for your message. We are looking into it.\n\nNorthwind Support`;
      ticketMessages.push({
        id: rng.uuid(),
        ticket_id: id,
        direction,
        from: direction === "in" ? contact : account.address,
        from_name: direction === "in" ? `${first} ${last}` : account.name,
        to: direction === "in" ? [account.address] : [contact],
        subject: m === 0 ? subject : `Re: ${subject}`,
        text,
        html: `<p>${text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/\n/g, "<br>")}</p>`,
        sent_at: iso(count === 1 ? updated : at),
        attachments,
      });
    }
    messages.push(...ticketMessages);
    const lastMessage = ticketMessages[ticketMessages.length - 1]!;
    const bytes = ticketMessages.flatMap((m) => m.attachments).reduce((s, a) => s + a.size, 0);
    const readers = rng.chance(0.35) ? [] : agents.filter(() => rng.chance(0.7)).map((u) => u.id);
    tickets.push({
      id,
      number: 1000 + ticketCount - i,
      version: 1,
      subject,
      status,
      priority: rng.pick(priorities),
      read_by: readers,
      assignee_id: assignee,
      group_id: group,
      mail_account_id: account.id,
      created_at: iso(created),
      updated_at: lastMessage.sent_at,
      sla_due_at: slaDue,
      last_from: lastMessage.from,
      last_from_name: lastMessage.from_name,
      last_direction: lastMessage.direction,
      contact_email: contact,
      has_attachments: bytes > 0,
      attachments_bytes: bytes,
      newsletter,
      imported: rng.chance(0.03),
      tags: rng.chance(0.2) ? ["return"] : [],
      trash: rng.chance(0.04) ? { deleted_by: rng.pick(agents).id, purge_at: iso(now + rng.int(1, 30) * 86400_000) } : null,
    });
  }

  const notifications: Notification[] = [];
  const notificationTypes = ["mention", "assigned", "sla_warning", "sla_breached", "mailbox_degraded"];
  for (const u of users) {
    for (let n = 0; n < 6; n++) {
      const t = tickets[rng.int(0, Math.min(40, tickets.length - 1))]!;
      const type = notificationTypes[n % notificationTypes.length]!;
      const isMailbox = type === "mailbox_degraded";
      const actor = rng.pick(users.filter((x) => x.id !== u.id));
      notifications.push({
        id: rng.uuid(),
        user_id: u.id,
        type,
        count: rng.int(1, 3),
        read: n >= 3,
        ticket_id: isMailbox ? null : t.id,
        ticket_number: isMailbox ? null : t.number,
        object_type: isMailbox ? "mail_account" : "ticket",
        object_id: isMailbox ? mailAccounts[0]!.id : t.id,
        actor: type.startsWith("sla") ? { type: "sla", id: null } : { type: "user", id: actor.id },
        updated_at: iso(now - n * 3_600_000 - rng.int(0, 600_000)),
      });
    }
  }

  return {
    company,
    users,
    profiles,
    teams,
    groups,
    views,
    mailAccounts,
    tickets,
    messages,
    notifications,
    drafts: [],
    customerCompanies: ["Example Retail Ltd", "Example Logistics GmbH", "Shop Example Net", "Client Holding AG"].map((name) => ({
      id: rng.uuid(),
      name,
      version: 1,
    })),
    viewing: new Map(),
    extra: new Map<string, unknown[]>([
      ...seedAutomation(now, users, groups),
      ...seedTemplates(users, mailAccounts, groups),
      ["archive-messages", seedArchive(now)],
      [
        "invitations",
        Object.values(SEED_INVITATIONS).map((i) => ({ ...i, company: company.name, used: false, revoked: false })),
      ],
      // Saved searches of the inbox: one the team lead shares, one an agent keeps for himself.
      [
        "savedSearches",
        [
          {
            id: rng.uuid(),
            version: 1,
            name: "Open returns",
            owner_id: users[3]!.id,
            is_shared: true,
            query: { view: "all", tag: "return", stage: "active" },
          },
          {
            id: rng.uuid(),
            version: 1,
            name: "My refunds",
            owner_id: users[1]!.id,
            is_shared: false,
            query: { view: "mine", q: "Refund", status: "open" },
          },
        ],
      ],
      // The company's own Arbiscan instructions: one in force, one kept aside.
      [
        "legalCheckPrompts",
        [
          { id: rng.uuid(), version: 1, name: "Consumer law first", body: "Check the consumer's rights first.", active: true },
          { id: rng.uuid(), version: 1, name: "Wholesale contracts", body: "Read the framework contract before the letters.", active: false },
        ],
      ],
      // Who sees which group besides administrators.
      [
        "acl",
        [
          { object_type: "ticket_group", object_id: support.id, subject_type: "team", subject_id: team.id, permissions: ["read", "reply"] },
          { object_type: "ticket_group", object_id: support.id, subject_type: "role", subject_role: "agent", permissions: ["read"] },
          { object_type: "ticket_group", object_id: sales.id, subject_type: "user", subject_id: users[2]!.id, permissions: ["read", "reply", "assign"] },
        ],
      ],
      ["tenant_settings", [{ ...SEED_TENANT_SETTINGS }]],
      [
        "signatures",
        [
          {
            id: "signature-1",
            version: 1,
            ...SEED_SIGNATURE,
            ungrouped: true,
            fallback: true,
            groups: [
              { group_id: support.id, default: true },
              { group_id: sales.id, default: false },
            ],
            updated_at: iso(now - 3 * 86400_000),
          },
        ],
      ],
      ["trusted_senders", SEED_TRUSTED_DOMAINS.map((value, index) => ({ id: `trusted-${index + 1}`, kind: "domain", value }))],
    ]),
    aiStatus: { enabled: true, available: true, legal_check: true },
  };
}
