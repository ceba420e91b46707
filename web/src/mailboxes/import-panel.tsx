// The archive import panel of a mailbox: its state, pause and resume, cancelling with a
// confirmation, and the number of connections.

import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "@/app-shell";
import { Alert, Button, Field, formatDateTime, Select, Spinner } from "@/ui";
import { CONNECTION_CHOICES, importView, type ArchiveImport, type Mailbox } from "./model";
import { useArchiveImport, useImportChanges, useReadingProgress } from "./queries";

function ImportControls({ mailbox, record }: { mailbox: Mailbox; record: ArchiveImport }) {
  const { t } = useTranslation();
  const changes = useImportChanges(mailbox.id);
  const [confirming, setConfirming] = useState(false);
  const keepRef = useRef<HTMLButtonElement>(null);
  const cancelRef = useRef<HTMLButtonElement>(null);
  const focusCancel = useRef(false);
  const failed = () => toast.error(t("history.import.failed"));

  useEffect(() => {
    if (confirming) keepRef.current?.focus();
    else if (focusCancel.current) {
      focusCancel.current = false;
      cancelRef.current?.focus();
    }
  }, [confirming]);

  const options = CONNECTION_CHOICES.map((count) => ({ value: String(count), label: String(count) }));
  return (
    <>
      <div className="flex flex-wrap items-center gap-2">
        {record.paused ? (
          <Button
            variant="outline"
            disabled={changes.busy}
            onClick={() => changes.resume.mutate({ id: mailbox.id }, { onSuccess: () => toast.success(t("history.import.resumed")), onError: failed })}
          >
            {changes.resume.isPending && <Spinner />}
            {t("history.import.resume")}
          </Button>
        ) : (
          <Button
            variant="outline"
            disabled={changes.busy}
            onClick={() => changes.pause.mutate({ id: mailbox.id }, { onSuccess: () => toast.success(t("history.import.paused")), onError: failed })}
          >
            {changes.pause.isPending && <Spinner />}
            {t("history.import.pause")}
          </Button>
        )}
        {!confirming && (
          <Button ref={cancelRef} variant="ghost" disabled={changes.busy} onClick={() => setConfirming(true)}>
            {t("history.import.cancel")}
          </Button>
        )}
      </div>
      {confirming && (
        <div className="grid gap-2 rounded-md border border-destructive/25 p-3">
          <p className="text-sm">{t("history.import.cancelHint")}</p>
          <div className="flex flex-wrap gap-2">
            <Button
              variant="destructive"
              disabled={changes.busy}
              onClick={() =>
                changes.cancel.mutate(
                  { id: mailbox.id },
                  {
                    onSuccess: (answer) => {
                      setConfirming(false);
                      toast.success(t("history.import.cancelled", { count: answer.trashed }));
                    },
                    onError: failed,
                  },
                )
              }
            >
              {changes.cancel.isPending && <Spinner />}
              {t("history.import.confirmCancel")}
            </Button>
            <Button
              ref={keepRef}
              variant="outline"
              disabled={changes.busy}
              onClick={() => {
                focusCancel.current = true;
                setConfirming(false);
              }}
            >
              {t("history.import.keep")}
            </Button>
          </div>
        </div>
      )}
      <Field label={t("history.import.connections")} description={t("history.import.connectionsHint")}>
        <Select
          options={options}
          value={String(record.connections)}
          disabled={changes.connections.isPending}
          className="w-24"
          onValueChange={(value) =>
            changes.connections.mutate(
              { id: mailbox.id, data: { connections: Number(value) } },
              { onSuccess: (answer) => toast.success(t("history.import.connectionsSet", { count: answer.connections })), onError: failed },
            )
          }
        />
      </Field>
    </>
  );
}

export function ArchiveImportPanel({ mailbox }: { mailbox: Mailbox }) {
  const { t, i18n } = useTranslation();
  const query = useArchiveImport(mailbox.id);
  const progress = useReadingProgress(mailbox.id);
  if (query.isPending) return <Spinner className="size-5" />;
  if (query.isError || !query.data) return <Alert tone="error">{t("history.import.failed")}</Alert>;
  const record = query.data;
  const view = importView(record, progress.data?.summary?.state);
  return (
    <section aria-label={t("history.import.title")} className="grid gap-4">
      {view === "complete" ? (
        <p className="text-sm">{t("history.import.stateComplete")}</p>
      ) : (
        <>
          <p className="text-sm" role="status">
            {view === "cancelled"
              ? t("history.import.stateCancelled", { date: formatDateTime(record.cancelled_at!, i18n.language) })
              : view === "paused"
                ? t("history.import.statePaused")
                : t("history.import.stateRunning")}
          </p>
          <ImportControls mailbox={mailbox} record={record} />
        </>
      )}
    </section>
  );
}
