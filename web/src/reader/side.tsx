// The reader's side sections: the ERP order bar, the ticket's notes and files, files sent as links.

import { keepPreviousData, useMutation, useQueryClient } from "@tanstack/react-query";
import { Link } from "@tanstack/react-router";
import { File as FileIcon, StickyNote } from "lucide-react";
import { useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "@/app-shell/toast";
import {
  ApiError,
  deleteTicketsByTicketSharedFilesByFile,
  getTicketsByTicketAfterbuyOrders,
  getTicketsByTicketSharedFiles,
  getWorkspaceItems,
  postWorkspaceItems,
  postWorkspaceItemsFiles,
  useIdempotencyKey,
  useRenewingKey,
} from "@/public";
import { Button, cn, formatDateTime, formatFileSize } from "@/ui";
import { erpBuyerLink, erpOrderDate, erpOrderLink } from "./rules";

// ---------------------------------------------------------------------------
// ERP order bar

export interface ErpOrder {
  order_id: string | number;
  buyer_id?: string | number | null;
  buyer_company?: string | null;
  buyer_name?: string | null;
  full_amount?: number | null;
  already_paid?: number | null;
  order_date?: string | null;
  invoice_number?: string | null;
  memo?: string | null;
}

interface ErpAnswer {
  connected?: boolean;
  unavailable?: boolean;
  orders?: ErpOrder[];
}

function amount(value: number | null | undefined, language: string): string | undefined {
  return typeof value === "number" ? new Intl.NumberFormat(language, { minimumFractionDigits: 2 }).format(value) : undefined;
}

/** The bar's tooltip: one line per field that is there. */
export function erpTooltip(order: ErpOrder, t: (key: string) => string, language: string): string {
  const lines: string[] = [];
  const buyer = order.buyer_id ? `${order.buyer_id}${order.buyer_company ? ` · ${order.buyer_company}` : ""}` : order.buyer_name;
  if (buyer) lines.push(`${t("afterbuy.bar.buyer")}: ${buyer}`);
  const total = amount(order.full_amount, language);
  if (total) lines.push(`${t("afterbuy.bar.total")}: ${total}`);
  const paid = amount(order.already_paid, language);
  if (paid) lines.push(`${t("afterbuy.bar.paid")}: ${paid}`);
  const date = erpOrderDate(order.order_date);
  if (date) lines.push(`${t("afterbuy.bar.date")}: ${new Intl.DateTimeFormat(language, { dateStyle: "medium" }).format(date)}`);
  if (order.memo) lines.push(`MEMO: ${order.memo}`);
  return lines.join("\n");
}

export function ErpBar({ ticket }: { ticket: string }) {
  const { t, i18n } = useTranslation();
  const [index, setIndex] = useState(0);
  const answer = getTicketsByTicketAfterbuyOrders.useQuery<ErpAnswer>(ticket, { staleTime: 300_000, retry: false, meta: { toastHandled: true } });
  const orders = answer.data?.orders ?? [];
  if (!answer.data?.connected || answer.data.unavailable || orders.length === 0) return null;
  const current = Math.min(index, orders.length - 1);
  const order = orders[current]!;
  const total = amount(order.full_amount, i18n.language);
  const buyer = order.buyer_name || order.buyer_company || (order.buyer_id ? String(order.buyer_id) : "");
  return (
    <section aria-label={t("afterbuy.bar.label")} data-erp title={erpTooltip(order, t, i18n.language)} className="flex flex-wrap items-center gap-3 rounded-md border bg-muted/40 px-3 py-2 text-sm">
      <span>
        {t("afterbuy.bar.order")}:{" "}
        <a href={erpOrderLink(order.order_id)} target="_blank" rel="noopener noreferrer" title={t("afterbuy.bar.open")} className="underline">
          {String(order.order_id)}
        </a>
      </span>
      {buyer && (
        <span>
          {t("afterbuy.bar.buyer")}:{" "}
          {order.buyer_id ? (
            <a href={erpBuyerLink(order.buyer_id)} target="_blank" rel="noopener noreferrer" title={t("afterbuy.bar.openBuyer")} className="underline">
              {buyer}
            </a>
          ) : (
            buyer
          )}
        </span>
      )}
      {total && (
        <span>
          {t("afterbuy.bar.total")}: {total}
        </span>
      )}
      {order.invoice_number && (
        <span>
          {t("afterbuy.bar.invoice")}: {order.invoice_number}
        </span>
      )}
      {order.memo && (
        <span>
          <span className="rounded bg-muted px-1 text-xs font-medium">MEMO</span> {order.memo}
        </span>
      )}
      {orders.length > 1 && (
        <span className="ms-auto flex items-center gap-1">
          <Button size="sm" variant="ghost" disabled={current === 0} onClick={() => setIndex(current - 1)}>
            {t("afterbuy.bar.previous")}
          </Button>
          <span>{t("afterbuy.bar.position", { current: current + 1, total: orders.length })}</span>
          <Button size="sm" variant="ghost" disabled={current === orders.length - 1} onClick={() => setIndex(current + 1)}>
            {t("afterbuy.bar.next")}
          </Button>
        </span>
      )}
    </section>
  );
}

// ---------------------------------------------------------------------------
// Notes and files of the ticket (shared pieces of the workspace)

export interface WorkspaceItem {
  id: string;
  kind: "note" | "file";
  title: string;
  file?: { filename: string; size: number; content_type?: string; scan: "pending" | "clean" | "infected" | "unscannable" };
}

interface ItemsPage {
  items?: WorkspaceItem[];
  next_cursor?: string | null;
}

export const UPLOAD_LIMIT = 26_214_400;

export function ItemKindIcon({ kind }: { kind: "note" | "file" }) {
  const Icon = kind === "file" ? FileIcon : StickyNote;
  return <Icon aria-hidden className="size-4 shrink-0 text-muted-foreground" />;
}

const SCAN_LOOK: Record<string, string> = {
  pending: "bg-muted text-foreground",
  clean: "bg-green-100 text-green-900",
  infected: "bg-amber-100 text-amber-950",
  unscannable: "bg-amber-100 text-amber-950",
};

export function ScanBadge({ scan }: { scan: string }) {
  const { t } = useTranslation();
  if (!(scan in SCAN_LOOK)) return null;
  return <span className={cn("rounded px-1.5 text-xs", SCAN_LOOK[scan])}>{t(`items.scan.${scan}`)}</span>;
}

export function itemError(error: unknown, t: (key: string) => string): string {
  const codes: Record<string, string> = {
    file_pending: "items.error.pending",
    file_blocked: "items.error.blocked",
    file_too_large: "items.error.tooLarge",
    extension_not_allowed: "items.error.notAllowed",
    file_unavailable: "items.error.unavailable",
    version_conflict: "items.error.stale",
    forbidden: "items.error.forbidden",
    invalid_request: "items.error.invalid",
    not_found: "items.error.gone",
  };
  return t(error instanceof ApiError && codes[error.code] ? codes[error.code]! : "items.error.failed");
}

/** The workspace's note form: title and text, both required. */
export function ItemNoteForm({ ticket, onCreated, onCancel }: { ticket?: string; onCreated: () => void; onCancel: () => void }) {
  const { t } = useTranslation();
  const client = useQueryClient();
  const keyFor = useIdempotencyKey();
  const [title, setTitle] = useState("");
  const [body, setBody] = useState("");
  const create = useMutation({
    meta: { toastHandled: true },
    mutationFn: () => {
      const data = { kind: "note", title: title.trim(), body: body.trim(), ...(ticket ? { ticket_id: ticket } : {}) };
      return postWorkspaceItems.fetch(data, { headers: { "Idempotency-Key": keyFor({ create: data }) } });
    },
    onSuccess: () => {
      void client.invalidateQueries({ queryKey: getWorkspaceItems.queryKey() });
      onCreated();
    },
  });
  const ready = title.trim() !== "" && body.trim() !== "";
  return (
    <form
      className="flex flex-col gap-2 rounded-md border p-2"
      onSubmit={(event) => {
        event.preventDefault();
        if (ready && !create.isPending) create.mutate();
      }}
    >
      <h4 className="text-sm font-medium">{t("items.newNote")}</h4>
      <label className="flex flex-col gap-1 text-sm">
        {t("items.title")}
        <input required value={title} onChange={(event) => setTitle(event.target.value.slice(0, 200))} className="h-8 rounded-md border bg-background px-2 outline-none focus-visible:ring-2 focus-visible:ring-ring/50" />
      </label>
      <label className="flex flex-col gap-1 text-sm">
        {t("items.body")}
        <textarea required rows={8} value={body} onChange={(event) => setBody(event.target.value.slice(0, 20_000))} className="rounded-md border bg-background p-2 outline-none focus-visible:ring-2 focus-visible:ring-ring/50" />
      </label>
      {create.isError && (
        <p role="alert" className="text-sm text-destructive">
          {itemError(create.error, t)}
        </p>
      )}
      <div className="flex gap-2">
        <Button type="submit" size="sm" disabled={!ready || create.isPending}>
          {t("items.create")}
        </Button>
        <Button type="button" size="sm" variant="outline" onClick={onCancel}>
          {t("items.cancel")}
        </Button>
      </div>
    </form>
  );
}

/** Picks one file and uploads it; files above 25 MB are refused before any request. */
export function UploadButton({ ticket, onUploaded }: { ticket?: string; onUploaded: () => void }) {
  const { t } = useTranslation();
  const client = useQueryClient();
  // Renewed after a success: the same file picked again is a second upload.
  const key = useRenewingKey();
  const input = useRef<HTMLInputElement>(null);
  const [message, setMessage] = useState<string | undefined>(undefined);
  const upload = useMutation({
    meta: { toastHandled: true },
    mutationFn: (file: File) => {
      const query = { filename: file.name, ...(ticket ? { ticket_id: ticket } : {}) };
      const idempotency = key.keyFor({ upload: query, size: file.size, modified: file.lastModified });
      return postWorkspaceItemsFiles.fetch(file, query, { headers: { "Idempotency-Key": idempotency, "content-type": file.type || "application/octet-stream" } });
    },
    onSuccess: () => {
      key.renew();
      void client.invalidateQueries({ queryKey: getWorkspaceItems.queryKey() });
      onUploaded();
    },
    onError: (error) => setMessage(itemError(error, t)),
  });
  return (
    <span className="inline-flex flex-col">
      <input
        ref={input}
        type="file"
        hidden
        onChange={(event) => {
          const file = event.target.files?.[0];
          event.target.value = "";
          if (!file) return;
          if (file.size > UPLOAD_LIMIT) {
            setMessage(t("items.error.tooLarge"));
            return;
          }
          setMessage(undefined);
          upload.mutate(file);
        }}
      />
      <Button size="sm" variant="outline" disabled={upload.isPending} onClick={() => input.current?.click()}>
        {upload.isPending ? t("items.uploading") : t("items.upload")}
      </Button>
      {message && (
        <span role="alert" className="text-xs text-destructive">
          {message}
        </span>
      )}
    </span>
  );
}

export function TicketItems({ ticket, writable }: { ticket: string; writable: boolean }) {
  const { t, i18n } = useTranslation();
  const [cursors, setCursors] = useState<string[]>([]);
  const [creating, setCreating] = useState(false);
  const cursor = cursors[cursors.length - 1];
  const page = getWorkspaceItems.useQuery<ItemsPage>({ ticket, limit: 20, ...(cursor ? { cursor } : {}) }, { placeholderData: keepPreviousData });
  const items = page.data?.items ?? [];
  if (!writable && cursors.length === 0 && page.isSuccess && items.length === 0) return null;
  const first = () => setCursors([]);
  return (
    <section aria-labelledby={`items-${ticket}`} className="flex flex-col gap-2 rounded-md border p-3 text-sm">
      <h3 id={`items-${ticket}`} className="font-medium">
        {t("items.ticketTitle")}
      </h3>
      {page.isPending && <p>{t("items.loading")}</p>}
      {page.isError && (
        <p role="alert">
          {t("items.error.failed")}{" "}
          <Button size="sm" variant="outline" onClick={() => void page.refetch()}>
            {t("reader.retry")}
          </Button>
        </p>
      )}
      {items.length > 0 && (
        <ul className="flex flex-col gap-1">
          {items.map((item) => (
            <li key={item.id} className="flex flex-wrap items-center gap-2">
              <ItemKindIcon kind={item.kind} />
              <Link to="/workspace" search={{ item: item.id } as never} className="underline">
                {item.title}
              </Link>
              {item.file && (
                <span className="flex items-center gap-2 text-xs text-muted-foreground">
                  {item.file.filename} · {formatFileSize(item.file.size, i18n.language)}
                  <ScanBadge scan={item.file.scan} />
                </span>
              )}
            </li>
          ))}
        </ul>
      )}
      {(cursors.length > 0 || page.data?.next_cursor) && (
        <div className="flex gap-2">
          <Button size="sm" variant="ghost" disabled={cursors.length === 0} onClick={() => setCursors(cursors.slice(0, -1))}>
            {t("items.newer")}
          </Button>
          <Button size="sm" variant="ghost" disabled={!page.data?.next_cursor} onClick={() => setCursors([...cursors, page.data!.next_cursor!])}>
            {t("items.older")}
          </Button>
        </div>
      )}
      {writable && (
        <div className="flex flex-wrap gap-2">
          {creating ? (
            <ItemNoteForm
              ticket={ticket}
              onCreated={() => {
                setCreating(false);
                first();
              }}
              onCancel={() => setCreating(false)}
            />
          ) : (
            <Button size="sm" variant="outline" onClick={() => setCreating(true)}>
              {t("items.newNote")}
            </Button>
          )}
          <UploadButton ticket={ticket} onUploaded={first} />
        </div>
      )}
    </section>
  );
}

// ---------------------------------------------------------------------------
// Files sent as links

export interface SharedFile {
  id: string;
  filename: string;
  size: number;
  revoked?: boolean;
  expires_at?: string | null;
  downloads?: number;
  created_by?: string | null;
}

export function SharedFiles({ ticket, me, admin }: { ticket: string; me: string; admin: boolean }) {
  const { t, i18n } = useTranslation();
  const client = useQueryClient();
  const files = getTicketsByTicketSharedFiles.useQuery<{ files?: SharedFile[] }>(ticket);
  const revoke = useMutation({
    meta: { toastHandled: true },
    mutationFn: (file: string) => deleteTicketsByTicketSharedFilesByFile.fetch(ticket, file),
    onSuccess: () => toast.success(t("sharedFiles.revoked")),
    onError: (error) => toast.error(error instanceof ApiError && error.status === 403 ? t("sharedFiles.notYours") : t("sharedFiles.failed")),
    onSettled: () => void client.invalidateQueries({ queryKey: getTicketsByTicketSharedFiles.queryKey(ticket) }),
  });
  const [now] = useState(() => Date.now());
  const list = files.data?.files ?? [];
  if (list.length === 0) return null;
  return (
    <section aria-labelledby={`shared-${ticket}`} className="flex flex-col gap-2 rounded-md border p-3 text-sm">
      <h3 id={`shared-${ticket}`} className="font-medium">
        {t("sharedFiles.title")}
      </h3>
      <ul className="flex flex-col gap-1">
        {list.map((file) => {
          const expired = Boolean(file.expires_at && Date.parse(file.expires_at) < now);
          const state = file.revoked ? t("sharedFiles.stateRevoked") : expired ? t("sharedFiles.stateExpired") : t("sharedFiles.until", { date: file.expires_at ? formatDateTime(file.expires_at, i18n.language) : "" });
          const mayRevoke = !file.revoked && !expired && (admin || file.created_by === me);
          return (
            <li key={file.id} className="flex flex-wrap items-center gap-2">
              <span>{file.filename}</span>
              <span className="text-muted-foreground">{formatFileSize(file.size, i18n.language)}</span>
              <span>{state}</span>
              <span className="text-muted-foreground">{t("sharedFiles.downloads", { count: file.downloads ?? 0 })}</span>
              {mayRevoke && (
                <Button size="sm" variant="ghost" disabled={revoke.isPending} onClick={() => revoke.mutate(file.id)}>
                  {t("sharedFiles.revoke")}
                </Button>
              )}
            </li>
          );
        })}
      </ul>
    </section>
  );
}
