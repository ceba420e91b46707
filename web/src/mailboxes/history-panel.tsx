// The history panel of a mailbox: filing unsorted tickets, the history settings with the message
// count, and the reading progress.

import { useId, useState, type FormEvent } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "@/app-shell";
import { ApiError } from "@/public";
import { Alert, Button, Field, Input, Spinner } from "@/ui";
import {
  estimateErrorKey,
  folderLine,
  liveWindowOf,
  shownFolders,
  type HistorySettings as HistoryRecord,
  type Mailbox,
  type SyncProgress,
} from "./model";
import { useEstimate, useFileTickets, useHistorySettings, useReadingProgress, useSaveHistory } from "./queries";
import { HistoryDepthMenu } from "./shared";

function FileHistory({ mailbox }: { mailbox: Mailbox }) {
  const { t } = useTranslation();
  const file = useFileTickets();
  const statusId = useId();
  const status = file.isSuccess
    ? t("mailboxes.file.done", { count: file.data.moved })
    : file.isError
      ? t("mailboxes.file.failed")
      : t("mailboxes.file.hint");
  return (
    <div className="flex flex-wrap items-center gap-3">
      <Button
        variant="outline"
        title={t("mailboxes.file.hint")}
        aria-describedby={statusId}
        disabled={file.isPending}
        onClick={() => file.mutate({ id: mailbox.id })}
      >
        {file.isPending && <Spinner />}
        {t("mailboxes.file.action")}
      </Button>
      <span id={statusId} role="status" className="text-sm text-muted-foreground">
        {status}
      </span>
    </div>
  );
}

function HistoryForm({ mailbox, saved }: { mailbox: Mailbox; saved: HistoryRecord }) {
  const { t } = useTranslation();
  const [depth, setDepth] = useState<number | null>(saved.history_days);
  const [live, setLive] = useState(String(saved.live_window_days));
  const save = useSaveHistory(mailbox.id);
  const estimate = useEstimate();
  const liveDays = liveWindowOf(live);

  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (liveDays === null || save.isPending) return;
    save.mutate(
      { id: mailbox.id, data: { history_days: depth, live_window_days: liveDays } },
      {
        onSuccess: () => toast.success(t("history.saved")),
        onError: () => toast.error(t("history.saveFailed")),
      },
    );
  };

  const failure = estimate.error instanceof ApiError ? estimate.error : null;
  return (
    <form onSubmit={submit} noValidate className="grid gap-4">
      <HistoryDepthMenu
        value={depth}
        hint={t("history.depthHint")}
        onChange={(days) => {
          setDepth(days);
          estimate.reset();
        }}
      />
      <Field label={t("history.live")} description={t("history.liveHint")} error={liveDays === null ? t("history.liveInvalid") : undefined}>
        <Input type="number" inputMode="numeric" min={1} max={3650} step={1} className="w-32" value={live} onChange={(event) => setLive(event.target.value)} />
      </Field>
      <div className="flex flex-wrap gap-2">
        <Button
          type="button"
          variant="outline"
          disabled={estimate.isPending}
          onClick={() => estimate.mutate({ id: mailbox.id, data: { history_days: depth } })}
        >
          {estimate.isPending && <Spinner />}
          {t("history.estimate")}
        </Button>
        <Button type="submit" disabled={save.isPending || liveDays === null}>
          {save.isPending && <Spinner />}
          {t("history.save")}
        </Button>
      </div>
      {estimate.isSuccess && (
        <section aria-label={t("history.estimateTitle")} role="status" className="grid gap-1 rounded-md border p-3 text-sm">
          <h4 className="font-medium">{t("history.estimateTitle")}</h4>
          <p>{t("history.estimateTotal", { count: estimate.data.total })}</p>
          <ul className="grid gap-0.5">
            {(estimate.data.folders ?? []).map((folder) => (
              <li key={folder.name}>
                <span className="font-medium">{folder.name}</span>
                {": "}
                {folder.in_period === null ? t("history.uncountable") : t("history.inPeriod", { count: folder.in_period })}
                {", "}
                {t("history.stored", { count: folder.stored })}
              </li>
            ))}
          </ul>
        </section>
      )}
      {estimate.isError && <Alert tone="error">{t(estimateErrorKey(failure))}</Alert>}
    </form>
  );
}

function HistorySettings({ mailbox }: { mailbox: Mailbox }) {
  const { t } = useTranslation();
  const query = useHistorySettings(mailbox.id);
  if (query.isPending) return <Spinner className="size-5" />;
  if (query.isError || !query.data) return <Alert tone="error">{t("history.loadFailed")}</Alert>;
  const saved = query.data;
  // The form starts again from the saved record whenever it changes.
  return <HistoryForm key={`${saved.history_days ?? "all"}:${saved.live_window_days}`} mailbox={mailbox} saved={saved} />;
}

export function ReadingProgress({ progress }: { progress: SyncProgress | undefined }) {
  const { t } = useTranslation();
  if (!progress?.summary) return null;
  const { summary } = progress;
  return (
    <section aria-label={t("history.readingTitle")} className="grid gap-2">
      <h4 className="text-sm font-medium text-muted-foreground">{t("history.readingTitle")}</h4>
      <p className="text-sm font-medium">
        {t(`history.state.${summary.state}`)}
        {" · "}
        {t("history.foldersDone", { done: summary.folders_done, total: summary.folders_read })}
      </p>
      <ul className="grid gap-1 text-sm">
        {shownFolders(progress.folders ?? []).map((folder) => {
          const line = folderLine(folder);
          return (
            <li key={folder.name} className="flex flex-wrap gap-x-2">
              <span className="font-medium">{folder.name}</span>
              <span className="text-muted-foreground">
                {t(line.text.key, line.text.values)}
                {line.eta && ` · ${t(line.eta.key, line.eta.values)}`}
              </span>
            </li>
          );
        })}
      </ul>
    </section>
  );
}

export function HistoryPanel({ mailbox }: { mailbox: Mailbox }) {
  const progress = useReadingProgress(mailbox.id);
  return (
    <div className="grid gap-5">
      {mailbox.default_group_id !== null && <FileHistory mailbox={mailbox} />}
      <HistorySettings mailbox={mailbox} />
      <ReadingProgress progress={progress.data} />
    </div>
  );
}
