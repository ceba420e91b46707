// What the reply composer works with: the draft, its envelope and files, the
// server's reply context and drafts.

/** A framed draft's parts, each HTML; `templateId` is empty without a template. */
export interface Frame {
  templateId: string;
  header: string;
  body: string;
  footer: string;
}

/** The reply being written: plain text, or a frame edited as HTML (then `text` is the body's plain text). */
export interface Draft {
  text: string;
  frame?: Frame;
}

export type ScanState = "pending" | "clean" | "infected" | "unscannable";

/** A file of the reply: a new upload, or an attachment already stored on the ticket. */
export interface FileEntry {
  upload_id?: string;
  attachment_id?: string;
  filename: string;
  content_type: string;
  size: number;
  scan: ScanState;
  as_link: boolean;
}

/** A file as request bodies name it. */
export type FileReference = { upload_id: string; as_link?: true } | { attachment_id: string };

export type ReplyMode = "reply" | "reply_all";

export interface Envelope {
  mode: ReplyMode;
  to: string[];
  cc: string[];
  bcc: string[];
  files: FileEntry[];
  /** Absent: the context's subject is used. */
  subject?: string;
}

export type Visibility = "private" | "team";

export interface Recipients {
  to?: string[];
  cc?: string[];
}

export interface ReplyTemplate {
  id: string;
  name: string;
  body_html: string;
}

/** A signature as the reply context hands it out. */
export interface SignaturePiece {
  id?: string;
  level?: "user" | "team" | "mailbox";
  name?: string;
  body_html?: string;
  body_text?: string;
  preview_html?: string;
}

/** GET /tickets/{ticket}/reply-templates */
export interface ReplyContext {
  templates?: ReplyTemplate[];
  variables?: Record<string, string>;
  default_template_id?: string | null;
  signature?: SignaturePiece | null;
  signatures?: SignaturePiece[];
  signature_required?: boolean;
  recipients?: { reply?: Recipients; reply_all?: Recipients };
  subject?: { text?: string; marker?: string };
  max_message_bytes?: number | null;
}

/** One item of GET /tickets/{ticket}/drafts */
export interface ServerDraft {
  id: string;
  author_id: string;
  version: string;
  visibility?: Visibility;
  body_text?: string;
  body_html?: string | null;
  template_id?: string | null;
  to?: string[];
  cc?: string[];
  bcc?: string[];
  attachments?: FileEntry[];
  subject?: string | null;
  updated_at?: string;
  author_name?: string;
}

/** A signature placed under the reply (or open for editing inside it). */
export interface PlacedSignature {
  key: string;
  label: string;
  html: string;
  text: string;
  preview: string;
}

export interface SignatureState {
  /** Shown below the editor and added when sending. */
  placed: PlacedSignature | null;
  /** Taken into the draft's text for editing. */
  open: PlacedSignature | null;
}

export const NO_SIGNATURE: SignatureState = { placed: null, open: null };

/** The body of a draft save (PUT /tickets/{ticket}/drafts/mine). */
export interface DraftPayload {
  body_text: string;
  body_html?: string;
  template_id: string | null;
  visibility: Visibility;
  to?: string[];
  cc: string[];
  bcc: string[];
  attachments: FileReference[];
  subject?: string;
}

export type ThenStatus = "pending" | "resolved";

/** The body of POST /tickets/{ticket}/replies. */
export interface ReplyBody {
  locale: string;
  body_text: string;
  body_html?: string;
  to?: string[];
  cc: string[];
  bcc: string[];
  attachments: FileReference[];
  subject?: string;
  then_status: ThenStatus;
  signature?: "placed" | "removed";
  draft_version?: string;
}

export type MailFormat = "html" | "text" | "auto";
