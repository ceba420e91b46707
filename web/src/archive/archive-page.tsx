// The archive page: messages of tickets purged from the trash, searched by text and dates, each
// previewed as letter or source, downloaded as EML and restored into a ticket.

import { useInfiniteQuery, useQuery, useQueryClient } from "@tanstack/react-query";
import { useNavigate } from "@tanstack/react-router";
import { CalendarX2, Download, Paperclip, RotateCcw, X } from "lucide-react";
import { useEffect, useRef, useState, type RefObject } from "react";
import { useTranslation } from "react-i18next";
import { toast, useRights } from "@/app-shell";
import { HtmlView, SourceView } from "@/message";
import {
  getArchiveMessages,
  getArchiveMessagesByMessageContent,
  getArchiveMessagesByMessageEml,
  postArchiveMessagesByMessageRestore,
  useRenewingKey,
} from "@/public";
import { saveBlob } from "@/start/save-blob";
import { Button, cn, Field, formatDateTime, Input, Spinner } from "@/ui";
import { archiveQuery, hasFilters, type ArchiveFilterValues, type ArchiveQuery } from "./model";

/** How long the search waits after the last keystroke. */
export const SEARCH_DEBOUNCE_MS = 300;

export interface ArchivedMessage {
  id: string;
  subject: string;
  from: string;
  date: string;
  has_attachments: boolean;
  tickets: number[];
}

interface ArchivePage {
  items?: ArchivedMessage[];
  next_cursor?: string | null;
}

interface ArchiveContent {
  body_html?: string | null;
  source?: string | null;
  source_truncated?: boolean;
  size_bytes?: number;
}

interface RestoreAnswer {
  created: boolean;
  number: number;
  id: string;
}

function useDebounced<T>(value: T, ms: number): T {
  const [settled, setSettled] = useState(value);
  useEffect(() => {
    const timer = window.setTimeout(() => setSettled(value), ms);
    return () => window.clearTimeout(timer);
  }, [value, ms]);
  return settled;
}

function DateFilter({ label, value, onChange, inputRef }: { label: string; value: string; onChange: (value: string) => void; inputRef: RefObject<HTMLInputElement | null> }) {
  const { t } = useTranslation();
  return (
    <Field
      label={label}
      // Always a trailing slot, so that the input stays the same element when the button comes and goes.
      trailing={
        <>
          {value !== "" && (
            <Button
              type="button"
              variant="ghost"
              size="icon-sm"
              aria-label={t("archive.clearDate")}
              onClick={() => {
                onChange("");
                inputRef.current?.focus();
              }}
            >
              <X aria-hidden />
            </Button>
          )}
        </>
      }
    >
      <Input
        ref={inputRef}
        type="date"
        value={value}
        onChange={(event) => onChange(event.target.value)}
        // An empty date input shows no "dd.mm.yyyy" pattern.
        className={cn("w-48", value === "" && "text-transparent focus:text-foreground")}
      />
    </Field>
  );
}

function ArchiveFilters({ values, onChange }: { values: ArchiveFilterValues; onChange: (next: Partial<ArchiveFilterValues>) => void }) {
  const { t } = useTranslation();
  const fromRef = useRef<HTMLInputElement>(null);
  const untilRef = useRef<HTMLInputElement>(null);
  const anyDate = values.from === "" && values.until === "";
  return (
    <div className="grid gap-3">
      <Field label={t("archive.search")}>
        <Input type="search" value={values.search} onChange={(event) => onChange({ search: event.target.value })} />
      </Field>
      <div className="flex flex-wrap items-end gap-3">
        <DateFilter label={t("archive.from")} value={values.from} onChange={(from) => onChange({ from })} inputRef={fromRef} />
        <DateFilter label={t("archive.until")} value={values.until} onChange={(until) => onChange({ until })} inputRef={untilRef} />
        {anyDate ? (
          <span className="pb-2 text-sm text-muted-foreground">{t("archive.anyDate")}</span>
        ) : (
          <Button
            type="button"
            variant="ghost"
            onClick={() => {
              onChange({ from: "", until: "" });
              fromRef.current?.focus();
            }}
          >
            <CalendarX2 aria-hidden />
            {t("archive.resetDates")}
          </Button>
        )}
      </div>
    </div>
  );
}

function ArchivePreview({
  message,
  mayRestore,
  onClose,
}: {
  message: ArchivedMessage;
  mayRestore: boolean;
  onClose: () => void;
}) {
  const { t } = useTranslation();
  const client = useQueryClient();
  const navigate = useNavigate();
  const headingRef = useRef<HTMLHeadingElement>(null);
  const [format, setFormat] = useState<"html" | "source">("html");
  const [downloading, setDownloading] = useState(false);
  // A retry after a failure reuses its key; a restore that succeeded gets a new one, so that a second
  // restore reaches the server (which then names the ticket the first one opened).
  const restoreKey = useRenewingKey();
  const content = useQuery({
    ...getArchiveMessagesByMessageContent.queryOptions<ArchiveContent>(message.id, { format }),
    retry: false,
    meta: { toastHandled: true },
  });
  const restore = postArchiveMessagesByMessageRestore.useMutation<RestoreAnswer>({ meta: { toastHandled: true } });

  useEffect(() => {
    headingRef.current?.focus();
  }, [message.id]);

  const download = async () => {
    setDownloading(true);
    try {
      const file = await getArchiveMessagesByMessageEml.fetch<Blob>(message.id);
      saveBlob(file, `${message.id}.eml`);
    } catch {
      toast.error(t("archive.downloadFailed"));
    } finally {
      setDownloading(false);
    }
  };

  const restoreMessage = () => {
    const key = restoreKey.keyFor({ restore: message.id });
    restore.mutate(
      { id: message.id, init: { headers: { "Idempotency-Key": key } } },
      {
        onSuccess: (answer) => {
          restoreKey.renew();
          void client.invalidateQueries({ predicate: (query) => typeof query.queryKey[0] === "string" && /^\/tickets(\/|$)/.test(query.queryKey[0]) });
          const text = answer.created ? t("archive.restored", { number: answer.number }) : t("archive.alreadyRestored", { number: answer.number });
          toast.success(text, {
            action: {
              label: t("archive.openTicket"),
              href: `/?ticket=${encodeURIComponent(answer.id)}`,
              run: () => void navigate({ to: "/", search: { view: "all", ticket: answer.id } }),
            },
          });
        },
        onError: () => toast.error(t("archive.restoreFailed")),
      },
    );
  };

  const body = (() => {
    if (content.isPending) return <p className="text-sm text-muted-foreground">{t("message.loading")}</p>;
    if (content.isError) {
      return (
        <div className="flex items-center gap-3 text-sm">
          <span>{t("message.error")}</span>
          <Button size="sm" variant="outline" onClick={() => void content.refetch()}>
            {t("common.retry")}
          </Button>
        </div>
      );
    }
    const answer = content.data;
    if (format === "source") return <SourceView source={answer?.source ?? ""} truncated={answer?.source_truncated === true} size={answer?.size_bytes ?? 0} />;
    if (!answer?.body_html) return <p className="text-sm text-muted-foreground">{t("message.noHtml")}</p>;
    return <HtmlView html={answer.body_html} />;
  })();

  return (
    <section aria-label={t("archive.preview")} className="grid gap-3 rounded-lg border p-4">
      <div className="flex items-start justify-between gap-2">
        <h2 ref={headingRef} tabIndex={-1} className="font-semibold outline-none focus-visible:ring-[3px] focus-visible:ring-ring/50">
          {message.subject || t("archive.noSubject")}
        </h2>
        <Button variant="ghost" size="sm" onClick={onClose}>
          <X aria-hidden />
          {t("archive.close")}
        </Button>
      </div>
      <div className="flex flex-wrap items-center gap-2">
        {(["html", "source"] as const).map((id) => (
          <Button key={id} size="sm" variant={format === id ? "secondary" : "outline"} aria-pressed={format === id} onClick={() => setFormat(id)}>
            {t(id === "html" ? "archive.letter" : "archive.source")}
          </Button>
        ))}
        <span className="ms-auto flex flex-wrap gap-2">
          <Button size="sm" variant="outline" disabled={downloading} onClick={() => void download()}>
            {downloading ? <Spinner /> : <Download aria-hidden />}
            {t("archive.download")}
          </Button>
          {mayRestore && (
            <Button size="sm" disabled={restore.isPending} onClick={restoreMessage}>
              {restore.isPending ? <Spinner /> : <RotateCcw aria-hidden />}
              {t("archive.restore")}
            </Button>
          )}
        </span>
      </div>
      {body}
    </section>
  );
}

function MessageRow({ message, onOpen }: { message: ArchivedMessage; onOpen: (element: HTMLButtonElement) => void }) {
  const { t, i18n } = useTranslation();
  const tickets = (message.tickets ?? []).map((number) => t("archive.ticket", { number })).join(", ");
  return (
    <li>
      <button
        type="button"
        onClick={(event) => onOpen(event.currentTarget)}
        className="grid w-full gap-0.5 rounded-md px-3 py-2 text-start outline-none hover:bg-muted focus-visible:ring-[3px] focus-visible:ring-ring/50"
      >
        <span className="flex items-center gap-2">
          <span className="truncate font-semibold">{message.subject || t("archive.noSubject")}</span>
          {message.has_attachments && <Paperclip role="img" aria-label={t("archive.attachments")} className="size-4 shrink-0 text-muted-foreground" />}
        </span>
        <span className="text-sm text-muted-foreground">
          {message.from || t("archive.unknownSender")}
          {" · "}
          {formatDateTime(message.date, i18n.language)}
          {tickets !== "" && ` · ${tickets}`}
        </span>
      </button>
    </li>
  );
}

function useArchiveList(query: ArchiveQuery) {
  const params: Record<string, string> = { ...query };
  return useInfiniteQuery({
    queryKey: [...getArchiveMessages.queryKey(params), "pages"],
    queryFn: ({ pageParam, signal }) => getArchiveMessages.fetch<ArchivePage>({ ...params, ...(pageParam ? { cursor: pageParam } : {}) }, { signal }),
    initialPageParam: "",
    getNextPageParam: (page) => page.next_cursor || undefined,
    // The archive changes as tickets are purged: a list is never shown from the cache.
    staleTime: 0,
    gcTime: 0,
    meta: { toastHandled: true },
  });
}

export function ArchivePage({ role }: { role: string }) {
  const { t } = useTranslation();
  const rights = useRights(role);
  const [filters, setFilters] = useState<ArchiveFilterValues>({ search: "", from: "", until: "" });
  const search = useDebounced(filters.search, SEARCH_DEBOUNCE_MS);
  const query = archiveQuery({ ...filters, search });
  const list = useArchiveList(query);
  const [chosen, setChosen] = useState<ArchivedMessage | null>(null);
  const opener = useRef<HTMLButtonElement | null>(null);
  const items = list.data?.pages.flatMap((page) => page.items ?? []) ?? [];
  const filtered = hasFilters({ ...filters, search });

  return (
    <div className="mx-auto grid w-full max-w-4xl gap-4 p-6">
      <h1 className="text-xl font-semibold">{t("archive.title")}</h1>
      <ArchiveFilters values={filters} onChange={(next) => setFilters((current) => ({ ...current, ...next }))} />
      {chosen && (
        <ArchivePreview
          key={chosen.id}
          message={chosen}
          mayRestore={rights.holds("archive.use")}
          onClose={() => {
            setChosen(null);
            opener.current?.focus();
          }}
        />
      )}
      {list.isPending ? (
        <p className="text-sm text-muted-foreground">{t("archive.loading")}</p>
      ) : list.isError ? (
        <p role="alert" className="text-sm text-destructive-text">
          {t("archive.loadFailed")}
        </p>
      ) : items.length === 0 ? (
        <p className="text-sm text-muted-foreground">{t(filtered ? "archive.noResults" : "archive.empty")}</p>
      ) : (
        <>
          <ul className="grid gap-1">
            {items.map((message) => (
              <MessageRow
                key={message.id}
                message={message}
                onOpen={(element) => {
                  opener.current = element;
                  setChosen(message);
                }}
              />
            ))}
          </ul>
          {list.hasNextPage && (
            <div>
              <Button variant="outline" disabled={list.isFetchingNextPage} onClick={() => void list.fetchNextPage()}>
                {list.isFetchingNextPage && <Spinner />}
                {t("archive.more")}
              </Button>
            </div>
          )}
        </>
      )}
    </div>
  );
}
