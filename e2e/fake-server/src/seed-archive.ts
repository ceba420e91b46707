// Seeded messages of the archive: mail of tickets purged from the trash, enough of them for two
// pages of the list, with one without a subject, one without a sender and some with attachments.
import { iso } from "./util.js";

export interface ArchivedMessage {
  id: string;
  subject: string;
  from: string;
  date: string;
  has_attachments: boolean;
  tickets: number[];
  body_html: string;
  /** The number and id of the ticket a restore opened, once one did. */
  restored: { number: number; id: string } | null;
}

export const ARCHIVE_PAGE_SIZE = 20;

const SUBJECTS = [
  "Invoice 2023-114 is overdue",
  "Return of order 5521",
  "Question about the warranty",
  "Delivery address changed",
  "Refund for the broken kettle",
  "Wholesale price list",
];

export function seedArchive(now: number): ArchivedMessage[] {
  const day = 86_400_000;
  return Array.from({ length: 26 }, (_, index) => {
    const n = index + 1;
    const subject = n === 3 ? "" : `${SUBJECTS[index % SUBJECTS.length]} (${n})`;
    const from = n === 4 ? "" : `customer${n}@example.net`;
    return {
      id: `arch-${String(n).padStart(3, "0")}`,
      subject,
      from,
      // Newest first at 10:30 UTC, one every three days.
      date: iso(Math.floor((now - index * 3 * day) / day) * day - 2 * day + 10.5 * 3_600_000),
      has_attachments: n % 5 === 0,
      tickets: [9000 + n],
      body_html: `<p>Hello,</p><p>${subject || "A message without a subject"}: archived message number ${n}.</p><p>Best regards</p>`,
      restored: null,
    };
  });
}
