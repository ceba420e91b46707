// The reply composer of a ticket: draft, envelope, files, format, saving in
// the background and sending.

import { useQueryClient, type QueryClient } from "@tanstack/react-query";
import { useCallback, useEffect, useId, useMemo, useRef, useState, type KeyboardEvent, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "@/app-shell/toast";
import { useUsersDirectory } from "@/app-shell/users";
import { chooseTemplate } from "@/composer-content/templates";
import { RichEditor, framedValue, splitFramedValue, type Editor } from "@/editor";
import { htmlToPlainText, textToHtml } from "@/editor/composer-html";
import { focusReplyStart, insertHtmlAtSelection } from "@/editor/editor-commands";
import { currentLanguage, useLanguage } from "@/i18n";
import { lastTicketContentHadHtml } from "@/message/content-formats";
import {
  ApiError,
  deleteTicketsByTicketDraftsMine,
  deleteTicketsByTicketReplyAttachmentsByUpload,
  getProfilesMine,
  getTickets,
  getTicketsByTicket,
  getTicketsByTicketDrafts,
  getTicketsByTicketReplyTemplates,
  getTicketsByTicketSharedFiles,
  postTicketsByTicketReplies,
  postTicketsByTicketReplyAttachments,
  putTicketsByTicketDraftsMine,
  randomUuid,
  useRenewingKey,
} from "@/public";
import { useSession } from "@/start/session";
import { Alert, Button, Checkbox, Select, cn, formatShortDate, matchesCommandShortcut, sendShortcutLabel } from "@/ui";
import { AttachButton, FileChips, fileKey } from "./attachments";
import { EnvelopeFields } from "./envelope-fields";
import { composerContent, useComposerParts, type ComposerApi } from "./parts";
import {
  beginReply,
  draftFingerprint,
  draftInFormat,
  draftPayload,
  envelopeFingerprint,
  formatPreferences,
  framedDraft,
  freshEnvelope,
  fromServerDraft,
  isBlank,
  isHeldBack,
  isTouched,
  messageWeight,
  outgoing,
  outgoingWithoutSignature,
  replyBody,
  resolveFormat,
  sendErrorKey,
  shownFormat,
  signatureMarker,
  uploadErrorKey,
  type Beginning,
} from "./rules";
import { SaveChain, type SaveChainState, type SaveClient } from "./save-chain";
import { clearSessionCopy, readSessionCopy, writeSessionCopy } from "./session-copy";
import type { Draft, Envelope, FileEntry, MailFormat, ReplyContext, ReplyMode, ServerDraft, SignatureState, ThenStatus, Visibility } from "./types";
import { NO_SIGNATURE } from "./types";

export interface ReplyComposerProps {
  ticket: string;
  /** Shown while To is empty (the reader passes the last incoming sender). */
  defaultTo?: string;
  autoFocus?: boolean;
  collapsible?: boolean;
  /** Raised to open and focus the composer. */
  focusRequest?: number;
  /** Controlled open state; a close button shows when given with `onOpenChange`. */
  open?: boolean;
  onOpenChange?: (open: boolean) => void;
  onDraftChange?: (touched: boolean) => void;
  /** Raised (`n`) to apply a mode. */
  mode?: { mode: ReplyMode; n: number };
  /** After a send that resolves the ticket. */
  onDone?: (ticket: string) => void;
}

interface DraftsAnswer {
  items?: ServerDraft[];
}

const draftsOptions = (ticket: string, enabled: boolean) =>
  getTicketsByTicketDrafts.queryOptions<DraftsAnswer>(ticket, { staleTime: 10_000, enabled, meta: { toastHandled: true } });

function versionHeaders(version: string | null): Record<string, string> {
  return version !== null ? { "If-Match": `"${version}"` } : { "If-None-Match": "*" };
}

function saveClientFor(ticket: string, me: string, client: QueryClient): SaveClient {
  return {
    put: async (payload, version) => {
      const answer = await putTicketsByTicketDraftsMine.fetch<{ version?: unknown }>(ticket, payload, { headers: versionHeaders(version) });
      return { version: String(answer?.version ?? "") };
    },
    remove: async (version) => {
      await deleteTicketsByTicketDraftsMine.fetch(ticket, { headers: { "If-Match": `"${version}"` } });
    },
    refetchMine: async () => {
      const answer = await client.fetchQuery({ ...draftsOptions(ticket, true), staleTime: 0 });
      return answer?.items?.find((item) => item.author_id === me);
    },
  };
}

const browserClock = {
  set: (run: () => void, ms: number) => window.setTimeout(run, ms),
  clear: (handle: unknown) => window.clearTimeout(handle as number),
};

/** The composer of one ticket; another ticket gets a new one. */
export function ReplyComposer(props: ReplyComposerProps) {
  return <ComposerOf key={props.ticket} {...props} />;
}

function ComposerOf(props: ReplyComposerProps) {
  const { ticket } = props;
  const session = useSession();
  const me = session.data?.user.id ?? "";
  const drafts = getTicketsByTicketDrafts.useQuery<DraftsAnswer>(ticket, { staleTime: 10_000, enabled: me !== "", meta: { toastHandled: true } });
  const context = getTicketsByTicketReplyTemplates.useQuery<ReplyContext>(ticket, { staleTime: 30_000, retry: false, meta: { toastHandled: true } });
  const profile = getProfilesMine.useQuery<unknown>({ meta: { toastHandled: true }, retry: false });
  const ready = me !== "" && (drafts.isSuccess || drafts.isError) && !context.isLoading && !profile.isPending;
  // The beginning is taken once, when the composer first becomes ready.
  const [beginning, setBeginning] = useState<{ begun: Beginning; resolved: "html" | "text" | null } | null>(null);
  if (ready && beginning === null) {
    const resolved = resolveFormat(formatPreferences(profile.data).reply, "reply", lastTicketContentHadHtml(ticket));
    const mine = drafts.data?.items?.find((item) => item.author_id === me);
    setBeginning({ begun: beginReply({ mine, session: readSessionCopy(ticket), context: context.data, format: resolved, fill: composerContent.fillTemplate }), resolved });
  }
  if (!beginning) return <ComposerFrame {...props} touched={false} loading />;
  return <ComposerBody {...props} me={me} begun={beginning.begun} resolved={beginning.resolved} context={context.data} contextFailed={context.isError} retryContext={() => void context.refetch()} drafts={drafts.data?.items ?? []} />;
}

interface FrameProps extends ReplyComposerProps {
  touched: boolean;
  /** To holds no address yet: the default addressee shows beside the title. */
  toEmpty?: boolean;
  loading?: boolean;
  children?: ReactNode;
  footer?: ReactNode;
  onKeyDown?: (event: KeyboardEvent) => void;
}

/** The section around the composer: the toggle or the title row, the content and the sticky footer. */
function ComposerFrame({ collapsible = false, open, onOpenChange, defaultTo, touched, toEmpty = true, loading = false, children, footer, onKeyDown, focusRequest = 0 }: FrameProps) {
  const { t } = useTranslation();
  const controlled = open !== undefined;
  const [ownOpen, setOwnOpen] = useState(!collapsible);
  const [seenFocus, setSeenFocus] = useState(focusRequest);
  if (focusRequest !== seenFocus) {
    setSeenFocus(focusRequest);
    if (focusRequest > 0 && !controlled) setOwnOpen(true);
  }
  const expanded = controlled ? open : ownOpen;
  const closable = controlled && onOpenChange !== undefined;
  return (
    <section data-ticket-composer="" data-expanded={expanded ? "true" : "false"} aria-busy={loading || undefined} className="flex max-h-[65vh] flex-col overflow-y-auto" onKeyDown={onKeyDown}>
      {collapsible && !controlled && (
        <div className="flex items-center gap-2">
          <Button type="button" size="sm" variant="outline" aria-expanded={expanded} onClick={() => setOwnOpen(!ownOpen)}>
            {expanded ? t("reply.collapse") : t("reply.expand")}
          </Button>
          {touched && <span className="text-xs text-muted-foreground">{t("reply.draft")}</span>}
        </div>
      )}
      <div hidden={!expanded} className="flex flex-col gap-3">
        {closable && (
          <div className="flex items-center gap-2">
            <h2 className="text-sm font-semibold">{t("reply.title")}</h2>
            {defaultTo && toEmpty && <span className="truncate text-xs text-muted-foreground" data-default-to="">{`${t("reply.to")}: ${defaultTo}`}</span>}
            <Button type="button" size="sm" variant="ghost" className="ms-auto" onClick={() => onOpenChange(false)}>
              {t("reply.collapse")}
            </Button>
          </div>
        )}
        {children}
        {footer && <div className="sticky bottom-0 flex flex-wrap items-center gap-2 border-t bg-background pt-2">{footer}</div>}
      </div>
    </section>
  );
}

interface BodyProps extends ReplyComposerProps {
  me: string;
  begun: Beginning;
  resolved: "html" | "text" | null;
  context: ReplyContext | undefined;
  contextFailed: boolean;
  retryContext: () => void;
  drafts: ServerDraft[];
}

function ComposerBody(props: BodyProps) {
  const { ticket, me, begun, resolved, context, contextFailed, retryContext, drafts, autoFocus = false, focusRequest = 0, mode, onDraftChange, onDone } = props;
  const { t } = useTranslation();
  const language = useLanguage();
  const client = useQueryClient();
  const users = useUsersDirectory();
  const id = useId();

  const [draft, setDraft] = useState<Draft>(begun.draft);
  const [editorGeneration, setEditorGeneration] = useState(0);
  const [envelope, setEnvelope] = useState<Envelope>(begun.envelope);
  const [envelopeBase, setEnvelopeBase] = useState(() => envelopeFingerprint(begun.envelope));
  const [fieldsGeneration, setFieldsGeneration] = useState(0);
  const [visibility, setVisibility] = useState<Visibility>(begun.visibility);
  const [baseline, setBaseline] = useState<string | null>(() => (begun.fresh ? draftFingerprint(begun.draft) : null));
  const [signature, setSignatureState] = useState<SignatureState>(() => (begun.fresh ? { placed: composerContent.defaultSignature(context), open: null } : NO_SIGNATURE));
  const [pick, setPick] = useState<"html" | "text" | null>(null);
  const [uploading, setUploading] = useState<string[]>([]);
  const [sending, setSending] = useState(false);
  const [chainState, setChainState] = useState<SaveChainState>({ failed: false, conflict: null, running: 0, waiting: false });
  const [chain] = useState(() => new SaveChain(saveClientFor(ticket, me, client), browserClock, setChainState, begun.version));
  const keeper = useRenewingKey();
  const editor = useRef<Editor | null>(null);
  const textArea = useRef<HTMLTextAreaElement>(null);
  const focusedOnce = useRef(false);
  const uploadQueue = useRef<Promise<void>>(Promise.resolve());

  // The newest state, for handlers that run after an await or from an effect.
  const latest = useRef({ draft, envelope, visibility, signature });
  useEffect(() => {
    latest.current = { draft, envelope, visibility, signature };
  });

  const envelopeChanged = envelopeFingerprint(envelope) !== envelopeBase;
  const touched = isTouched(draft, baseline, envelopeChanged);
  const framed = draft.frame !== undefined;
  const signatureShown = signature.placed;

  const payloadOf = (next: { draft?: Draft; envelope?: Envelope; visibility?: Visibility; signature?: SignatureState } = {}) =>
    draftPayload(next.draft ?? draft, next.envelope ?? envelope, next.visibility ?? visibility, (next.signature ?? signature).placed);

  // Edits: the session copy at once, a save when the text differs from the baseline or the envelope changed.
  const editDraft = (next: Draft, recreate = false) => {
    setDraft(next);
    if (recreate) setEditorGeneration((n) => n + 1);
    writeSessionCopy(ticket, next);
    if (draftFingerprint(next) !== baseline || envelopeChanged) chain.schedule(payloadOf({ draft: next }));
  };
  const editEnvelope = (next: Envelope) => {
    setEnvelope(next);
    chain.schedule(payloadOf({ envelope: next }));
  };
  const setSignature = (next: SignatureState, withDraft?: Draft) => {
    setSignatureState(next);
    if (withDraft) {
      setDraft(withDraft);
      setEditorGeneration((n) => n + 1);
      writeSessionCopy(ticket, withDraft);
    }
    const nextDraft = withDraft ?? draft;
    if (isTouched(nextDraft, baseline, envelopeChanged)) chain.schedule(payloadOf({ draft: nextDraft, signature: next }));
  };
  const changeVisibility = (next: Visibility) => {
    setVisibility(next);
    if (touched) chain.schedule(payloadOf({ visibility: next }));
  };

  // A raised mode request applies that mode (a request for the mode already set keeps the addresses).
  const applyMode = (next: ReplyMode) => {
    if (next === latest.current.envelope.mode) return;
    const current = latest.current.envelope;
    const changed: Envelope = { ...current, mode: next, to: [...(context?.recipients?.[next]?.to ?? [])], cc: [...(context?.recipients?.[next]?.cc ?? [])] };
    setFieldsGeneration((n) => n + 1);
    latest.current.envelope = changed;
    setEnvelope(changed);
    const { draft: d, visibility: v, signature: s } = latest.current;
    chain.schedule(draftPayload(d, changed, v, s.placed));
  };
  const seenMode = useRef(mode?.n ?? 0);
  const requested = mode?.n ?? 0;
  const requestedMode = mode?.mode ?? "reply";
  const applyModeRef = useRef(applyMode);
  useEffect(() => {
    applyModeRef.current = applyMode;
  });
  useEffect(() => {
    if (requested === seenMode.current) return;
    seenMode.current = requested;
    if (requested > 0) applyModeRef.current(requestedMode);
  }, [requested, requestedMode]);

  // The touched state goes to the reader.
  useEffect(() => {
    onDraftChange?.(touched);
  }, [touched, onDraftChange]);

  // Leaving the page saves what waits; so does closing the composer.
  useEffect(() => {
    const onHide = () => chain.flush();
    window.addEventListener("pagehide", onHide);
    return () => {
      window.removeEventListener("pagehide", onHide);
      chain.flush();
    };
  }, [chain]);

  const focusComposer = useCallback(() => {
    if (editor.current && !editor.current.isDestroyed) focusReplyStart(editor.current);
    else textArea.current?.focus();
  }, []);

  // A raised focus request focuses in the next frame (the frame opens the section).
  useEffect(() => {
    if (focusRequest <= 0) return;
    const frame = window.requestAnimationFrame(focusComposer);
    return () => window.cancelAnimationFrame(frame);
  }, [focusRequest, focusComposer]);

  // The reply tools.
  const parts = useComposerParts({
    ticket,
    context,
    contextFailed,
    retryContext,
    draft,
    framed,
    busy: sending,
    outgoingText: outgoingWithoutSignature(draft),
    replaceText: (text) => {
      const next: Draft = draft.frame ? framedDraft({ ...draft.frame, body: textToHtml(text) }) : { text };
      editDraft(next, true);
    },
    insertBlock: ({ html, text }) => {
      if (draft.frame && editor.current && !editor.current.isDestroyed) {
        insertHtmlAtSelection(editor.current, html);
        return;
      }
      const area = textArea.current;
      const start = area?.selectionStart ?? draft.text.length;
      const end = area?.selectionEnd ?? draft.text.length;
      const value = draft.text.slice(0, start) + text + draft.text.slice(end);
      editDraft({ text: value });
      window.requestAnimationFrame(() => {
        area?.focus();
        area?.setSelectionRange(start + text.length, start + text.length);
      });
    },
    applyTemplate: (templateId) => {
      setPick("html");
      editDraft(chooseTemplate(draft, context?.templates ?? [], templateId ?? "", context?.variables ?? {}), true);
    },
    signature,
    setSignature,
  } satisfies ComposerApi);

  const textFormat = shownFormat(draft, pick, resolved) === "text";
  const sent = outgoing(draft, signatureShown, { ...(parts.translated !== undefined ? { translated: parts.translated } : {}), textFormat });
  const weight = messageWeight(sent, envelope.files);
  const heldBack = isHeldBack(weight, envelope.files, context?.max_message_bytes);
  const canSend = !isBlank(draft.text) && !heldBack && !sending && !parts.untranslated;

  // Autofocus once the body is there.
  useEffect(() => {
    if (!autoFocus) return;
    const frame = window.requestAnimationFrame(focusComposer);
    return () => window.cancelAnimationFrame(frame);
  }, [autoFocus, focusComposer]);

  const loadServerDraft = (server: ServerDraft) => {
    const rebuilt = fromServerDraft(server, context, composerContent.fillTemplate);
    setVisibility(rebuilt.visibility);
    setDraft(rebuilt.draft);
    setEditorGeneration((n) => n + 1);
    setEnvelope(rebuilt.envelope);
    setEnvelopeBase(envelopeFingerprint(rebuilt.envelope));
    setFieldsGeneration((n) => n + 1);
    setSignatureState(NO_SIGNATURE);
    setBaseline(null);
    writeSessionCopy(ticket, rebuilt.draft);
  };

  const clearAfterSend = () => {
    const empty: Draft = { text: "" };
    const fresh = freshEnvelope(context);
    setDraft(empty);
    setEditorGeneration((n) => n + 1);
    clearSessionCopy(ticket);
    setBaseline(draftFingerprint(empty));
    setSignatureState({ placed: composerContent.defaultSignature(context), open: null });
    setEnvelope(fresh);
    setEnvelopeBase(envelopeFingerprint(fresh));
    setFieldsGeneration((n) => n + 1);
  };

  const send = async (thenStatus: ThenStatus) => {
    if (!canSend) return;
    setSending(true);
    try {
      chain.dropPending();
      await chain.settled();
      const body = replyBody({
        locale: currentLanguage(),
        sent,
        envelope,
        thenStatus,
        marker: signatureMarker(signature, composerContent.hasSignatureChoices(context)),
        version: chain.version,
      });
      const key = keeper.keyFor(body);
      try {
        await toast.promise(postTicketsByTicketReplies.fetch(ticket, body, { headers: { "Idempotency-Key": key } }), {
          id: `reply-send:${ticket}`,
          loading: t("reply.sending"),
          success: t("reply.sent"),
          error: (failure) => t(sendErrorKey(failure)),
        });
      } catch (failure) {
        // The draft changed elsewhere: saving the current text raises the conflict prompt.
        if (failure instanceof ApiError && failure.status === 412) chain.saveNow(payloadOf());
        return;
      }
      chain.dropPending();
      chain.forgetVersion();
      keeper.renew();
      clearAfterSend();
      void client.invalidateQueries({ queryKey: getTicketsByTicketDrafts.queryKey(ticket) });
      void client.invalidateQueries({ queryKey: getTicketsByTicket.queryKey(ticket) });
      void client.invalidateQueries({ queryKey: getTickets.queryKey() });
      void client.invalidateQueries({ queryKey: getTicketsByTicketSharedFiles.queryKey(ticket) });
      if (thenStatus === "resolved") onDone?.(ticket);
    } finally {
      setSending(false);
    }
  };

  const upload = (files: File[]) => {
    setUploading((list) => [...list, ...files.map((file) => file.name)]);
    for (const file of files) {
      uploadQueue.current = uploadQueue.current.then(async () => {
        try {
          const answer = await postTicketsByTicketReplyAttachments.fetch<Partial<FileEntry> & { id?: string }>(ticket, file, { filename: file.name }, {
            headers: { "content-type": file.type || "application/octet-stream", "Idempotency-Key": randomUuid() },
          });
          const entry: FileEntry = {
            upload_id: String(answer?.id ?? ""),
            filename: answer?.filename ?? file.name,
            content_type: answer?.content_type ?? (file.type || "application/octet-stream"),
            size: typeof answer?.size === "number" ? answer.size : file.size,
            scan: answer?.scan ?? "pending",
            as_link: false,
          };
          const now = latest.current;
          const next = { ...now.envelope, files: [...now.envelope.files, entry] };
          latest.current = { ...now, envelope: next };
          setEnvelope(next);
          chain.schedule(draftPayload(now.draft, next, now.visibility, now.signature.placed));
        } catch (failure) {
          toast.error(t(uploadErrorKey(failure), { name: file.name }));
        } finally {
          setUploading((list) => {
            const index = list.indexOf(file.name);
            return index === -1 ? list : [...list.slice(0, index), ...list.slice(index + 1)];
          });
        }
      });
    }
  };

  const removeFile = (file: FileEntry) => {
    editEnvelope({ ...envelope, files: envelope.files.filter((entry) => fileKey(entry) !== fileKey(file)) });
    if (file.upload_id !== undefined) void deleteTicketsByTicketReplyAttachmentsByUpload.fetch(ticket, file.upload_id).catch(() => {});
  };

  const toggleLink = (file: FileEntry, asLink: boolean) => {
    editEnvelope({ ...envelope, files: envelope.files.map((entry) => (fileKey(entry) === fileKey(file) ? { ...entry, as_link: asLink } : entry)) });
  };

  const chooseFormat = (value: string) => {
    if (value !== "html" && value !== "text") return;
    setPick(value);
    const next = draftInFormat(draft, value);
    if (next !== draft) editDraft(next, true);
  };

  const onKeyDown = (event: KeyboardEvent) => {
    if (matchesCommandShortcut(event, "Enter") || matchesCommandShortcut(event, "NumpadEnter")) {
      event.preventDefault();
      void send("resolved");
    }
  };

  const shown: MailFormat = shownFormat(draft, pick, resolved);
  const formatOptions = useMemo(
    () => (shown === "auto" ? ["auto", "html", "text"] : ["html", "text"]).map((value) => ({ value, label: t(`mailFormat.${value as MailFormat}`) })),
    [shown, t],
  );
  const colleagues = drafts.filter((item) => item.author_id !== me);

  const footer = (
    <>
      <label className="flex items-center gap-2 text-sm">
        <Checkbox checked={visibility === "team"} onChange={(event) => changeVisibility(event.target.checked ? "team" : "private")} />
        {t("draft.share")}
      </label>
      <span className="ms-auto text-xs text-muted-foreground">{t("reply.shortcut", { keys: sendShortcutLabel() })}</span>
      <Button type="button" variant="outline" disabled={!canSend} onClick={() => void send("pending")}>
        {t("reply.send")}
      </Button>
      <Button type="button" disabled={!canSend} onClick={() => void send("resolved")}>
        {t("reply.sendAndResolve")}
      </Button>
    </>
  );

  return (
    <ComposerFrame {...props} touched={touched} toEmpty={envelope.to.length === 0} footer={footer} onKeyDown={onKeyDown}>
      <EnvelopeFields idPrefix={id} envelope={envelope} context={context} generation={fieldsGeneration} onMode={applyMode} onChange={editEnvelope} />
      <div role="toolbar" aria-label={t("reply.files.label")} className="flex flex-wrap items-center gap-2" data-composer-tools="">
        <AttachButton disabled={sending} onFiles={upload} />
        {parts.aiTools}
        {parts.textBlocks}
        {parts.signaturePicker}
        <div className="w-36">
          <Select aria-label={t("mailFormat.label")} options={formatOptions} value={shown} onValueChange={chooseFormat} />
        </div>
        {parts.templateSelect}
      </div>
      <FileChips files={envelope.files} uploading={uploading} weight={weight} limit={context?.max_message_bytes} onToggleLink={toggleLink} onRemove={removeFile} />
      {colleagues.length > 0 && (
        <section aria-label={t("draft.colleagues")} className="flex flex-col gap-1">
          <h3 className="text-xs font-medium text-muted-foreground">{t("draft.colleagues")}</h3>
          {colleagues.map((item) => (
            <details key={item.id} className="rounded-md border px-2 py-1 text-sm">
              <summary className="cursor-pointer">
                {t("draft.colleagueWriting", { name: users.byId.get(item.author_id)?.name ?? item.author_name ?? t("draft.someone") })}
                {item.updated_at && <span className="ms-2 text-xs text-muted-foreground">{formatShortDate(item.updated_at, language)}</span>}
              </summary>
              <p className="mt-1 whitespace-pre-wrap">{item.body_text ?? ""}</p>
            </details>
          ))}
        </section>
      )}
      {chainState.conflict && (
        <Alert tone="error" data-draft-conflict="">
          <p>{t("draft.conflict")}</p>
          <div className="mt-2 flex gap-2">
            <Button
              type="button"
              size="sm"
              onClick={() => {
                const theirs = chain.takeTheirs();
                if (theirs) loadServerDraft(theirs);
              }}
            >
              {t("draft.takeTheirs")}
            </Button>
            <Button type="button" size="sm" variant="outline" onClick={() => chain.keepMine(payloadOf())}>
              {t("draft.keepMine")}
            </Button>
          </div>
        </Alert>
      )}
      {framed ? (
        <RichEditor
          key={editorGeneration}
          framed
          label={t("reply.field")}
          value={framedValue(draft.frame!)}
          onReady={(made) => (editor.current = made)}
          onChange={(html) => {
            const region = splitFramedValue(html);
            const frame = { ...draft.frame!, body: region.body };
            editDraft({ text: htmlToPlainText(frame.body), frame });
          }}
        />
      ) : (
        <textarea
          key={editorGeneration}
          ref={textArea}
          rows={8}
          aria-label={t("reply.field")}
          placeholder={t("reply.placeholder")}
          value={draft.text}
          className={cn("w-full rounded-md border bg-background px-3 py-2 text-sm focus-visible:outline-2 focus-visible:outline-ring")}
          onFocus={(event) => {
            if (focusedOnce.current) return;
            focusedOnce.current = true;
            if (!touched) event.currentTarget.setSelectionRange(0, 0);
          }}
          onChange={(event) => editDraft({ text: event.target.value })}
        />
      )}
      {parts.signaturePreview}
      {parts.aiPanel}
      {framed && <p className="text-xs text-muted-foreground">{t("editor.imagesNote")}</p>}
      {chainState.failed && <p role="status" className="text-xs text-destructive">{t("draft.saveFailed")}</p>}
    </ComposerFrame>
  );
}
