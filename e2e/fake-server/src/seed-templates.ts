// Seeded reply templates, their defaults and text blocks.
import type { MailAccount, TicketGroup, User } from "./data.js";

export interface ReplyTemplateRecord {
  id: string;
  version: number;
  name: string;
  body_html: string;
  body_text: string;
}

export interface TemplateDefaultRecord {
  scope: "global" | "mailbox" | "group";
  target_id: string | null;
  template_id: string;
  version: number;
}

export interface TextBlockRecord {
  id: string;
  version: number;
  name: string;
  category: string | null;
  shared: boolean;
  /** The person whose own block it is; null for a shared block. */
  owner_id: string | null;
  body_html: string;
  body_text: string;
}

export const SEED_TEMPLATES = {
  friendly: { id: "tpl-friendly", name: "Friendly reply" },
  formal: { id: "tpl-formal", name: "Formal reply" },
  blocks: { thanks: "Thanks for waiting", returns: "Return label", shipping: "Shipping times" },
} as const;

export function seedTemplates(users: readonly User[], mailAccounts: readonly MailAccount[], groups: readonly TicketGroup[]): [string, unknown[]][] {
  const agent = users.find((u) => u.email === "agent@northwind.test") ?? users[1]!;
  const templates: ReplyTemplateRecord[] = [
    {
      id: SEED_TEMPLATES.friendly.id,
      version: 1,
      name: SEED_TEMPLATES.friendly.name,
      // As an older editor wrote it: <b> and line breaks between the blocks, which the editor of today writes otherwise.
      body_html: "<p>Hello {{customer.name}},</p>\n<p>{{reply.body}}</p>\n<p>Best regards, <b>{{agent.name}}</b></p>",
      body_text: "Hello {{customer.name}},\n\n{{reply.body}}\n\nBest regards, {{agent.name}}",
    },
    {
      id: SEED_TEMPLATES.formal.id,
      version: 1,
      name: SEED_TEMPLATES.formal.name,
      body_html: "<p>Dear customer,</p><p>{{reply.body}}</p><p>Yours sincerely</p>",
      body_text: "Dear customer,\n\n{{reply.body}}\n\nYours sincerely",
    },
  ];
  // No defaults: a reply then starts without a template unless a test assigns one.
  const defaults: TemplateDefaultRecord[] = [];
  void mailAccounts;
  void groups;
  const blocks: TextBlockRecord[] = [
    {
      id: "block-thanks",
      version: 1,
      name: SEED_TEMPLATES.blocks.thanks,
      category: "Greetings",
      shared: true,
      owner_id: null,
      body_html: "<p>Thank you for your patience, {{customer.name}}.</p>",
      body_text: "Thank you for your patience, {{customer.name}}.",
    },
    {
      id: "block-returns",
      version: 1,
      name: SEED_TEMPLATES.blocks.returns,
      category: "Returns",
      shared: true,
      owner_id: null,
      body_html: "<p>Your return label is attached.</p>",
      body_text: "Your return label is attached.",
    },
    {
      id: "block-shipping",
      version: 1,
      name: SEED_TEMPLATES.blocks.shipping,
      category: null,
      shared: false,
      owner_id: agent.id,
      body_html: "<p>Parcels leave our warehouse within <b>two days</b>.</p>",
      body_text: "Parcels leave our warehouse within two days.",
    },
  ];
  return [
    ["replyTemplates", templates],
    ["replyTemplateDefaults", defaults],
    ["textBlocks", blocks],
  ];
}
