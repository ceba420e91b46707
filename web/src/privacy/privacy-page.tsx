// The data-protection settings: the retention term, the erasure priority, company legal holds,
// erasure requests and exports of a person's data.

import { useMutation, useQueryClient } from "@tanstack/react-query";
import { Link } from "@tanstack/react-router";
import { useId, useRef, useState, type FormEvent, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "@/app-shell/toast";
import {
  ApiError,
  getErasureRequests,
  getLegalHolds,
  getSubjectExports,
  getSubjectExportsByExportDownload,
  getTenantRetention,
  postErasureRequests,
  postLegalHolds,
  postLegalHoldsByHoldRelease,
  postSubjectExports,
  putTenantRetention,
} from "@/public";
import { saveBlob } from "@/start/save-blob";
import { Alert, Button, Field, Input, Radio, Spinner, cn, formatFileSize, inputClasses, useModal } from "@/ui";
import {
  codePointCount,
  erasureErrorKey,
  erasurePriorities,
  erasureUnfinished,
  exportErrorKey,
  exportsUnfinished,
  formatKeptThrough,
  holdsInForce,
  justificationLines,
  keyMaker,
  mayPlaceReason,
  reasonLimit,
  savableTerm,
  type ErasurePriority,
  type ErasureRequest,
  type LegalHold,
  type Retention,
  type SubjectExport,
} from "./model";

const handled = { toastHandled: true } as const;
const retentionKey = getTenantRetention.queryKey();
const holdsKey = getLegalHolds.queryKey();
const erasuresKey = getErasureRequests.queryKey();
const exportsKey = getSubjectExports.queryKey();
const pollEvery = 5_000;

function codeOf(error: unknown): string | undefined {
  return error instanceof ApiError ? error.code : undefined;
}

function mediumDate(value: string, language: string): string {
  return new Intl.DateTimeFormat(language, { dateStyle: "medium" }).format(new Date(value));
}

function mediumDateShortTime(value: string, language: string): string {
  return new Intl.DateTimeFormat(language, { dateStyle: "medium", timeStyle: "short" }).format(new Date(value));
}

/** A key maker that lives as long as the form and starts over after each success. */
function useKeyMaker() {
  const [keys] = useState(keyMaker);
  return keys;
}

/** A modal confirmation: Escape and "Cancel" close it unless its request runs. */
function ConfirmDialog({
  title,
  pending,
  onCancel,
  onConfirm,
  children,
}: {
  title: string;
  pending: boolean;
  onCancel: () => void;
  onConfirm: () => void;
  children?: ReactNode;
}) {
  const { t } = useTranslation();
  const cancelRef = useRef<HTMLButtonElement>(null);
  const ref = useModal(cancelRef);
  const titleId = useId();
  const close = () => {
    if (!pending) onCancel();
  };
  return (
    <dialog
      ref={ref}
      aria-labelledby={titleId}
      className="m-auto w-full max-w-md rounded-lg border bg-background p-0 text-foreground shadow-lg backdrop:bg-black/40"
      onCancel={(event) => {
        event.preventDefault();
        close();
      }}
    >
      <div className="grid gap-3 p-5">
        <h2 id={titleId} className="text-lg font-semibold">
          {title}
        </h2>
        <div className="grid gap-2 text-sm">{children}</div>
        <div className="flex justify-end gap-2">
          <Button ref={cancelRef} variant="outline" disabled={pending} onClick={close}>
            {t("common.cancel")}
          </Button>
          <Button disabled={pending} onClick={onConfirm}>
            {pending && <Spinner />}
            {t("retention.confirm")}
          </Button>
        </div>
      </div>
    </dialog>
  );
}

export function RetentionTermForm({ record }: { record: Retention }) {
  const { t, i18n } = useTranslation();
  const client = useQueryClient();
  const [text, setText] = useState(String(record.retention_years));
  const [asking, setAsking] = useState(false);
  const [failed, setFailed] = useState(false);
  const years = savableTerm(text, record);
  const save = useMutation({
    meta: handled,
    mutationFn: (value: number) => putTenantRetention.fetch<Retention>({ retention_years: value, confirm: true }),
    onSuccess: (answer) => {
      client.setQueryData(retentionKey, answer);
      setAsking(false);
      setText(String(answer.retention_years));
      toast.success(t("retention.saved"));
    },
    onError: () => {
      setAsking(false);
      setFailed(true);
    },
  });
  const keptThrough = formatKeptThrough(record.kept_until, i18n.language);
  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (years !== null) setAsking(true);
  };
  return (
    <form className="grid max-w-xl gap-3" onSubmit={submit}>
      {keptThrough && <p className="text-sm">{t("retention.keptThrough", { date: keptThrough })}</p>}
      <Field
        label={t("retention.years")}
        description={t("retention.yearsHint", { min: record.min_years, max: record.max_years })}
        error={failed ? t("retention.saveError") : undefined}
      >
        <Input
          type="number"
          inputMode="numeric"
          min={record.min_years}
          max={record.max_years}
          step={1}
          className="w-32"
          value={text}
          onChange={(event) => {
            setText(event.target.value);
            setFailed(false);
          }}
        />
      </Field>
      {!record.locked && <p className="text-sm text-muted-foreground">{t("retention.notLocked")}</p>}
      <div>
        <Button type="submit" disabled={years === null || save.isPending}>
          {t("retention.save")}
        </Button>
      </div>
      {asking && years !== null && (
        <ConfirmDialog
          title={t("retention.confirmTitle", { count: years })}
          pending={save.isPending}
          onCancel={() => setAsking(false)}
          onConfirm={() => save.mutate(years)}
        >
          <p>{t(years > record.retention_years ? "retention.confirmLonger" : "retention.confirmShorter")}</p>
        </ConfirmDialog>
      )}
    </form>
  );
}

export function ErasurePriorityField({ record }: { record: Retention }) {
  const { t } = useTranslation();
  const client = useQueryClient();
  const keys = useKeyMaker();
  const name = useId();
  const [choice, setChoice] = useState<ErasurePriority | null>(null);
  const [failed, setFailed] = useState(false);
  const change = useMutation({
    meta: handled,
    mutationFn: (priority: ErasurePriority) => {
      // The term goes along as saved: this change is only about the priority.
      const body = { retention_years: record.retention_years, erasure_priority: priority, confirm: true };
      return putTenantRetention.fetch<Retention>(body, { headers: { "Idempotency-Key": keys.keyFor(body) } });
    },
    onSuccess: (answer) => {
      keys.renew();
      client.setQueryData(retentionKey, answer);
      setChoice(null);
    },
    onError: () => {
      setChoice(null);
      setFailed(true);
    },
  });
  return (
    <fieldset className="grid max-w-2xl gap-2">
      <legend className="mb-1 text-sm font-medium">{t("erasure.policyTitle")}</legend>
      {erasurePriorities.map((priority) => (
        <label key={priority} className="flex items-start gap-2 text-sm">
          <Radio
            name={name}
            value={priority}
            className="mt-0.5"
            checked={record.erasure_priority === priority}
            onChange={() => {
              if (priority === record.erasure_priority) return;
              setFailed(false);
              setChoice(priority);
            }}
          />
          <span className="grid gap-0.5">
            <span className="font-medium">{t(`erasure.policy.${priority}`)}</span>
            <span className="text-muted-foreground">{t(`erasure.policyDescription.${priority}`)}</span>
          </span>
        </label>
      ))}
      <p className="text-sm text-muted-foreground">{t("erasure.policySnapshot")}</p>
      {failed && <Alert tone="error">{t("erasure.policyError")}</Alert>}
      {choice && (
        <ConfirmDialog
          title={t("erasure.policyConfirm", { policy: t(`erasure.policy.${choice}`) })}
          pending={change.isPending}
          onCancel={() => setChoice(null)}
          onConfirm={() => change.mutate(choice)}
        >
          <p>{t(`erasure.policyDescription.${choice}`)}</p>
          {choice === "erasure_wins" && <p className="font-medium">{t("erasure.irreversible")}</p>}
          <p className="text-muted-foreground">{t("erasure.policySnapshot")}</p>
        </ConfirmDialog>
      )}
    </fieldset>
  );
}

export function LegalHoldRow({ hold, mayRelease = true }: { hold: LegalHold; mayRelease?: boolean }) {
  const { t, i18n } = useTranslation();
  const client = useQueryClient();
  const release = useMutation({
    meta: handled,
    mutationFn: () => postLegalHoldsByHoldRelease.fetch(hold.id),
    onSuccess: async () => {
      toast.success(t("legalHold.released"));
      await client.invalidateQueries({ queryKey: holdsKey });
    },
    onError: () => toast.error(t("legalHold.failed")),
  });
  const date = mediumDate(hold.created_at, i18n.language);
  return (
    <li className="flex flex-wrap items-center justify-between gap-2 rounded-md border px-3 py-2 text-sm">
      <span className="grid gap-0.5">
        <span className="break-words">{hold.reason}</span>
        <span className="text-muted-foreground">
          {hold.ticket_id ? t("legalHold.since", { date }) : t("legalHold.wholeCompany", { date })}
        </span>
      </span>
      {mayRelease && (
        <Button variant="ghost" size="sm" disabled={release.isPending} onClick={() => release.mutate()}>
          {t("legalHold.release")}
        </Button>
      )}
    </li>
  );
}

export function LegalHoldPlacer({ ticketId }: { ticketId?: string }) {
  const { t } = useTranslation();
  const client = useQueryClient();
  const [open, setOpen] = useState(false);
  const [reason, setReason] = useState("");
  const openerRef = useRef<HTMLButtonElement>(null);
  const reasonId = useId();
  const close = () => {
    setOpen(false);
    setReason("");
    queueMicrotask(() => openerRef.current?.focus());
  };
  const place = useMutation({
    meta: handled,
    mutationFn: (body: { reason: string; ticket_id?: string }) => postLegalHolds.fetch(body),
    onSuccess: async () => {
      toast.success(t("legalHold.placed"));
      close();
      await client.invalidateQueries({ queryKey: holdsKey });
    },
    onError: (error) =>
      toast.error(t(error instanceof ApiError && error.status === 404 ? "legalHold.gone" : "legalHold.failed")),
  });
  if (!open) {
    return (
      <div>
        <Button ref={openerRef} variant="outline" onClick={() => setOpen(true)}>
          {t(ticketId ? "legalHold.placeTicket" : "legalHold.placeTenant")}
        </Button>
      </div>
    );
  }
  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (!mayPlaceReason(reason) || place.isPending) return;
    place.mutate({ reason: reason.trim(), ...(ticketId ? { ticket_id: ticketId } : {}) });
  };
  return (
    <form className="grid max-w-xl gap-2" onSubmit={submit}>
      <label htmlFor={reasonId} className="text-sm font-medium">
        {t("legalHold.reason")}
      </label>
      <textarea
        id={reasonId}
        rows={2}
        autoFocus
        aria-describedby={`${reasonId}-hint`}
        aria-invalid={codePointCount(reason.trim()) > reasonLimit || undefined}
        className={cn(inputClasses, "h-auto py-2")}
        value={reason}
        onChange={(event) => setReason(event.target.value)}
      />
      <p id={`${reasonId}-hint`} className="text-sm text-muted-foreground">
        {t("legalHold.reasonHint")}
      </p>
      <div className="flex gap-2">
        <Button type="submit" disabled={!mayPlaceReason(reason) || place.isPending}>
          {t("legalHold.place")}
        </Button>
        <Button type="button" variant="outline" disabled={place.isPending} onClick={close}>
          {t("common.cancel")}
        </Button>
      </div>
    </form>
  );
}

export function CompanyLegalHolds() {
  const { t } = useTranslation();
  const holds = getLegalHolds.useQuery<{ items?: LegalHold[] }>({}, { meta: handled });
  const { company, tickets } = holdsInForce(holds.data?.items ?? []);
  const titleId = useId();
  return (
    <section aria-labelledby={titleId} className="grid gap-3">
      <h2 id={titleId} className="text-base font-semibold">
        {t("legalHold.tenantTitle")}
      </h2>
      <p className="max-w-3xl text-sm text-muted-foreground">{t("legalHold.tenantHint")}</p>
      {holds.isError && <Alert tone="error">{t("legalHold.loadError")}</Alert>}
      {company.length > 0 && (
        <ul className="grid max-w-2xl gap-2">
          {company.map((hold) => (
            <LegalHoldRow key={hold.id} hold={hold} />
          ))}
        </ul>
      )}
      {tickets > 0 && <p className="text-sm">{t("legalHold.ticketsHeld", { count: tickets })}</p>}
      <LegalHoldPlacer />
    </section>
  );
}

function ErasureEntry({ request }: { request: ErasureRequest }) {
  const { t, i18n } = useTranslation();
  const language = i18n.language;
  const parts = [
    request.address,
    mediumDate(request.requested_at, language),
    t(`erasure.policy.${request.resolution}`),
    t(`erasure.status.${request.status}`),
  ];
  if (request.status === "done" && request.completed_at) parts.push(mediumDate(request.completed_at, language));
  const lines = justificationLines(request.justification, t, language);
  const held = request.justification?.grounds.includes("legal_claims") ? (request.justification.held_tickets ?? []) : [];
  const copy = async () => {
    try {
      await navigator.clipboard.writeText(lines.join("\n"));
      toast.success(t("erasure.copied"));
    } catch {
      toast.error(t("erasure.copyError"));
    }
  };
  const outcome = request.outcome;
  return (
    <li>
      <details className="rounded-md border px-3 py-2 text-sm">
        <summary className="cursor-pointer rounded-sm outline-none focus-visible:ring-[3px] focus-visible:ring-ring/50">
          {parts.join(" · ")}
        </summary>
        {request.status === "done" && (
          <div className="mt-2 grid gap-2">
            {outcome && (
              <dl className="grid grid-cols-[auto_1fr] gap-x-4 gap-y-0.5">
                {(["erased", "held", "pseudonymized", "tickets_emptied", "replies_cancelled"] as const).map((name) => (
                  <div key={name} className="contents">
                    <dt className="text-muted-foreground">{t(`erasure.outcome.${name}`)}</dt>
                    <dd>{outcome[name]}</dd>
                  </div>
                ))}
                <dt className="text-muted-foreground">{t("erasure.outcome.key_destroyed")}</dt>
                <dd>{t(outcome.key_destroyed ? "erasure.yes" : "erasure.no")}</dd>
              </dl>
            )}
            {lines.map((line) => (
              <p key={line}>{line}</p>
            ))}
            {held.length > 0 && (
              <p className="flex flex-wrap gap-2">
                {held.map((ticket) => (
                  <Link
                    key={ticket.id}
                    to="/"
                    search={{ view: "all", ticket: ticket.id } as never}
                    className="text-primary underline-offset-4 hover:underline"
                  >
                    №{ticket.number}
                  </Link>
                ))}
              </p>
            )}
            {lines.length > 0 && (
              <div>
                <Button variant="outline" size="sm" onClick={() => void copy()}>
                  {t("erasure.copy")}
                </Button>
              </div>
            )}
          </div>
        )}
      </details>
    </li>
  );
}

export function ErasureRequests({ record, subject }: { record: Retention; subject?: string }) {
  const { t } = useTranslation();
  const client = useQueryClient();
  const keys = useKeyMaker();
  const titleId = useId();
  const [address, setAddress] = useState(subject ?? "");
  const [asking, setAsking] = useState<string | null>(null);
  const [error, setError] = useState<string | undefined>(undefined);
  const list = getErasureRequests.useQuery<{ items?: ErasureRequest[] }>({
    meta: handled,
    refetchInterval: (query) => (erasureUnfinished(query.state.data?.items ?? []) ? pollEvery : false),
  });
  const file = useMutation({
    meta: handled,
    mutationFn: (target: string) => {
      const body = { address: target, confirm: true };
      return postErasureRequests.fetch(body, { headers: { "Idempotency-Key": keys.keyFor(body) } });
    },
    onSuccess: async () => {
      keys.renew();
      setAsking(null);
      setAddress("");
      await Promise.all([
        client.invalidateQueries({ queryKey: erasuresKey }),
        client.invalidateQueries({ queryKey: exportsKey }),
      ]);
    },
    onError: (failure) => {
      setAsking(null);
      setError(t(erasureErrorKey(codeOf(failure))));
    },
  });
  const trimmed = address.trim();
  const priority = record.erasure_priority;
  const items = list.data?.items ?? [];
  return (
    <section aria-labelledby={titleId} className="grid gap-3">
      <h2 id={titleId} className="text-base font-semibold">
        {t("erasure.title")}
      </h2>
      <form
        className="flex max-w-2xl flex-wrap items-end gap-2"
        onSubmit={(event) => {
          event.preventDefault();
          if (trimmed !== "" && !file.isPending) setAsking(trimmed);
        }}
      >
        <Field label={t("erasure.address")} error={error} className="min-w-64 flex-1">
          <Input
            type="email"
            value={address}
            onChange={(event) => {
              setAddress(event.target.value);
              setError(undefined);
            }}
          />
        </Field>
        <Button type="submit" disabled={trimmed === "" || file.isPending} className={error ? "self-center" : undefined}>
          {t("erasure.submit")}
        </Button>
      </form>
      {list.isError && <Alert tone="error">{t("erasure.loadError")}</Alert>}
      {list.isSuccess && items.length === 0 && <p className="text-sm text-muted-foreground">{t("erasure.empty")}</p>}
      {items.length > 0 && (
        <ul className="grid max-w-3xl gap-2">
          {items.map((request) => (
            <ErasureEntry key={request.id} request={request} />
          ))}
        </ul>
      )}
      {asking !== null && (
        <ConfirmDialog
          title={t("erasure.confirmTitle")}
          pending={file.isPending}
          onCancel={() => setAsking(null)}
          onConfirm={() => file.mutate(asking)}
        >
          <p className="font-medium break-all">{asking}</p>
          <p>
            <span className="font-medium">{t(`erasure.policy.${priority}`)}</span>: {t(`erasure.policyDescription.${priority}`)}
          </p>
          {priority === "erasure_wins" && <p className="font-medium">{t("erasure.irreversible")}</p>}
        </ConfirmDialog>
      )}
    </section>
  );
}

function ExportEntry({ entry, onExpired }: { entry: SubjectExport; onExpired: () => void }) {
  const { t, i18n } = useTranslation();
  const language = i18n.language;
  const [failed, setFailed] = useState<string | null>(null);
  const download = useMutation({
    meta: handled,
    mutationFn: () => getSubjectExportsByExportDownload.fetch<Blob>(entry.id),
    onSuccess: (file) => {
      setFailed(null);
      saveBlob(file instanceof Blob ? file : new Blob([]), `subject-export-${entry.id}.zip`);
    },
    onError: (error) => {
      if (codeOf(error) === "subject_export_expired") {
        setFailed(t("subjectExport.error.expired"));
        onExpired();
      } else setFailed(t("subjectExport.error.download"));
    },
  });
  const status =
    entry.status === "ready" && entry.expires_at
      ? t("subjectExport.status.readyUntil", { date: mediumDate(entry.expires_at, language) })
      : t(`subjectExport.status.${entry.status}`);
  const unreadable = entry.unreadable ?? 0;
  return (
    <li className="grid gap-1 rounded-md border px-3 py-2 text-sm">
      <span>{[entry.address, mediumDateShortTime(entry.requested_at, language), status].join(" · ")}</span>
      {entry.status === "ready" && (
        <div className="flex flex-wrap items-center gap-3">
          <span className="text-muted-foreground">
            {t("subjectExport.messages", { count: entry.messages ?? 0 })}
            {unreadable > 0 && ` · ${t("subjectExport.unreadable", { count: unreadable })}`}
          </span>
          <Button variant="outline" size="sm" disabled={download.isPending} onClick={() => download.mutate()}>
            {t("subjectExport.download", { size: formatFileSize(entry.size ?? 0, language) })}
          </Button>
        </div>
      )}
      {failed && <Alert tone="error">{failed}</Alert>}
    </li>
  );
}

export function SubjectExports({ subject }: { subject?: string }) {
  const { t } = useTranslation();
  const client = useQueryClient();
  const keys = useKeyMaker();
  const titleId = useId();
  const [address, setAddress] = useState(subject ?? "");
  const [error, setError] = useState<string | undefined>(undefined);
  const list = getSubjectExports.useQuery<{ items?: SubjectExport[] }>({
    meta: handled,
    refetchInterval: (query) => (exportsUnfinished(query.state.data?.items ?? []) ? pollEvery : false),
  });
  const refresh = () => void client.invalidateQueries({ queryKey: exportsKey });
  const order = useMutation({
    meta: handled,
    mutationFn: (target: string) => {
      const body = { address: target };
      return postSubjectExports.fetch(body, { headers: { "Idempotency-Key": keys.keyFor(body) } });
    },
    onSuccess: async () => {
      keys.renew();
      setAddress("");
      await client.invalidateQueries({ queryKey: exportsKey });
    },
    onError: (failure) => setError(t(exportErrorKey(codeOf(failure)))),
  });
  const trimmed = address.trim();
  const items = list.data?.items ?? [];
  return (
    <section aria-labelledby={titleId} className="grid gap-3">
      <h2 id={titleId} className="text-base font-semibold">
        {t("subjectExport.title")}
      </h2>
      <p className="max-w-3xl text-sm text-muted-foreground">{t("subjectExport.description")}</p>
      <form
        className="flex max-w-2xl flex-wrap items-end gap-2"
        onSubmit={(event) => {
          event.preventDefault();
          if (trimmed !== "" && !order.isPending) order.mutate(trimmed);
        }}
      >
        <Field label={t("subjectExport.address")} error={error} className="min-w-64 flex-1">
          <Input
            type="email"
            value={address}
            onChange={(event) => {
              setAddress(event.target.value);
              setError(undefined);
            }}
          />
        </Field>
        <Button type="submit" disabled={trimmed === "" || order.isPending} className={error ? "self-center" : undefined}>
          {t("subjectExport.order")}
        </Button>
      </form>
      {list.isError && <Alert tone="error">{t("subjectExport.loadError")}</Alert>}
      {items.length > 0 && (
        <ul className="grid max-w-3xl gap-2">
          {items.map((entry) => (
            <ExportEntry key={entry.id} entry={entry} onExpired={refresh} />
          ))}
        </ul>
      )}
    </section>
  );
}

export function PrivacyPage({ subject }: { subject?: string }) {
  const { t } = useTranslation();
  const retention = getTenantRetention.useQuery<Retention>({ meta: handled });
  const record = retention.data;
  const termTitle = useId();
  return (
    <div className="grid gap-8 p-6">
      <div className="grid gap-1">
        <h1 className="text-xl font-semibold">{t("privacy.title")}</h1>
        <p className="max-w-3xl text-sm text-muted-foreground">{t("privacy.lead")}</p>
      </div>
      <section aria-labelledby={termTitle} className="grid gap-4">
        <h2 id={termTitle} className="text-base font-semibold">
          {t("retention.title")}
        </h2>
        {retention.isError && <Alert tone="error">{t("retention.loadError")}</Alert>}
        {retention.isPending && <Spinner />}
        {record && (
          <>
            <RetentionTermForm key={`${record.retention_years}`} record={record} />
            <ErasurePriorityField record={record} />
          </>
        )}
      </section>
      <CompanyLegalHolds />
      {record && (
        <>
          <ErasureRequests record={record} subject={subject} />
          <SubjectExports subject={subject} />
        </>
      )}
    </div>
  );
}
