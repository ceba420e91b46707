// The trash settings page: how long deleted tickets stay in the trash and whether they may be purged by hand.

import { useQueryClient } from "@tanstack/react-query";
import { useId, useState, type FormEvent } from "react";
import { useTranslation } from "react-i18next";
import { toast, useRights } from "@/app-shell";
import { ApiError, getSettingsTrash, putSettingsTrash } from "@/public";
import { showRequestToast } from "@/start/query-client";
import { Alert, Button, Checkbox, Field, Input, Spinner } from "@/ui";
import { DEFAULT_TRASH_DAYS, trashDaysOf, type TrashSettings } from "./model";

const settingsKey = getSettingsTrash.queryKey();

function TrashSettingsForm({ settings }: { settings: TrashSettings | undefined }) {
  const { t } = useTranslation();
  const client = useQueryClient();
  const manualId = useId();
  // The form is shown once the settings arrived; the defaults stand only for a missing answer.
  const [days, setDays] = useState(() => String(settings?.trash_days ?? DEFAULT_TRASH_DAYS));
  const [manual, setManual] = useState(() => settings?.manual_purge === true);
  const [invalid, setInvalid] = useState(false);
  // A 400 is shown under the field; any other failure goes to the application-wide toast.
  const save = putSettingsTrash.useMutation<TrashSettings>({ meta: { toastHandled: true } });

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    const value = trashDaysOf(days);
    if (value === null) {
      setInvalid(true);
      return;
    }
    setInvalid(false);
    try {
      const answer = await save.mutateAsync({ data: { trash_days: value, manual_purge: manual } });
      client.setQueryData(settingsKey, answer);
      setDays(String(answer.trash_days));
      setManual(answer.manual_purge === true);
      toast.success(t("trash.settingsSaved"));
    } catch (error) {
      if (error instanceof ApiError && error.status === 400) setInvalid(true);
      else showRequestToast(error, { mutation: true });
    }
  };

  return (
    <form onSubmit={(event) => void submit(event)} noValidate className="grid gap-4">
      <Field label={t("trash.settingsDays")} error={invalid ? t("trash.settingsInvalid") : undefined}>
        <Input
          type="number"
          inputMode="numeric"
          min={1}
          max={365}
          step={1}
          className="w-32"
          value={days}
          onChange={(event) => {
            setDays(event.target.value);
            if (trashDaysOf(event.target.value) !== null) setInvalid(false);
          }}
        />
      </Field>
      <div className="grid gap-1">
        <div className="flex items-center gap-2">
          <Checkbox id={manualId} checked={manual} aria-describedby={`${manualId}-hint`} onChange={(event) => setManual(event.target.checked)} />
          <label htmlFor={manualId} className="text-sm font-medium">
            {t("trash.settingsManual")}
          </label>
        </div>
        <p id={`${manualId}-hint`} className="text-sm text-muted-foreground">
          {t("trash.settingsHint")}
        </p>
      </div>
      <div>
        <Button type="submit" disabled={save.isPending}>
          {save.isPending && <Spinner />}
          {t("trash.settingsSave")}
        </Button>
      </div>
    </form>
  );
}

/** The page renders nothing for a person without the right to change data-protection settings. */
export function TrashSettingsPage({ role }: { role: string }) {
  const { t } = useTranslation();
  const rights = useRights(role);
  const allowed = rights.holds("privacy.edit");
  const query = getSettingsTrash.useQuery<TrashSettings>({ enabled: allowed, meta: { toastHandled: true } });
  if (!allowed) return null;
  return (
    <div className="mx-auto grid w-full max-w-3xl gap-4 p-6">
      <div className="grid gap-1">
        <h1 className="text-xl font-semibold">{t("trash.settingsTitle")}</h1>
        <p className="text-sm text-muted-foreground">{t("trash.settingsLead")}</p>
      </div>
      {query.isPending ? (
        <Spinner className="size-5" />
      ) : query.isError ? (
        <Alert tone="error">{t("trash.settingsError")}</Alert>
      ) : (
        <TrashSettingsForm settings={query.data} />
      )}
    </div>
  );
}
