// The editor of one business calendar: name, time zone, working spans per day and holidays.

import { useQueryClient } from "@tanstack/react-query";
import { Plus, X } from "lucide-react";
import { useId, useMemo, useState, type FormEvent } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "@/app-shell";
import { getBusinessCalendars, postBusinessCalendars, putBusinessCalendarsByCalendar, useIdempotencyKey } from "@/public";
import { Alert, Button, Checkbox, Field, Input } from "@/ui";
import {
  addHoliday,
  addSpan,
  calendarBody,
  calendarToDraft,
  dayKeys,
  mayAddHoliday,
  maxSpans,
  nameLimit,
  newCalendarDraft,
  removeHoliday,
  removeSpan,
  setSpan,
  slaProblem,
  switchDay,
  type BusinessCalendar,
  type CalendarDraft,
  type SlaProblem,
} from "./model";
import { TimeZonePicker } from "./time-zone-picker";
import { timeZoneOptions } from "./time-zones";

export interface CalendarEditorProps {
  /** The calendar to edit; a new one without it. */
  calendar?: BusinessCalendar;
  onClose: () => void;
}

export function ProblemAlert({ problem }: { problem: SlaProblem }) {
  const { t } = useTranslation();
  return (
    <Alert tone="error">
      {t(problem.key)}
      {problem.detail && <code className="ms-2 font-mono text-xs">{problem.detail}</code>}
    </Alert>
  );
}

export function CalendarEditor({ calendar: shown, onClose }: CalendarEditorProps) {
  const { t } = useTranslation();
  // The version the draft started from: a refreshed list must not turn a stale save into an overwrite.
  const [calendar] = useState(shown);
  const client = useQueryClient();
  const keyFor = useIdempotencyKey();
  const titleId = useId();
  const [draft, setDraft] = useState<CalendarDraft>(() => (calendar ? calendarToDraft(calendar) : newCalendarDraft()));
  const [holiday, setHoliday] = useState("");
  const [problem, setProblem] = useState<SlaProblem | undefined>();
  const zones = useMemo(() => timeZoneOptions(draft.timezone), [draft.timezone]);
  const create = postBusinessCalendars.useMutation({ meta: { toastHandled: true } });
  const replace = putBusinessCalendarsByCalendar.useMutation({ meta: { toastHandled: true } });
  const saving = create.isPending || replace.isPending;

  const change = (next: CalendarDraft) => {
    setDraft(next);
    setProblem(undefined);
  };

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (draft.name.trim() === "" || saving) return;
    const body = calendarBody(draft);
    try {
      if (calendar) {
        const headers = { "If-Match": `"${calendar.version}"`, "Idempotency-Key": keyFor(["replace", calendar.id, body]) };
        await replace.mutateAsync({ id: calendar.id, data: body, init: { headers } });
      } else {
        await create.mutateAsync({ data: body, init: { headers: { "Idempotency-Key": keyFor(["create", body]) } } });
      }
      void client.invalidateQueries({ queryKey: getBusinessCalendars.queryKey() });
      toast.success(t("sla.saved"));
      onClose();
    } catch (error) {
      setProblem(slaProblem(error));
    }
  };

  return (
    <form aria-labelledby={titleId} noValidate onSubmit={(event) => void submit(event)} className="grid gap-4 rounded-lg border p-4">
      <h3 id={titleId} className="text-base font-semibold">
        {t(calendar ? "sla.calendar.edit" : "sla.calendar.new")}
      </h3>
      <Field label={t("sla.calendar.name")}>
        <Input required maxLength={nameLimit} value={draft.name} onChange={(event) => change({ ...draft, name: event.target.value })} />
      </Field>
      <Field label={t("sla.calendar.timezone")}>
        <TimeZonePicker
          value={draft.timezone}
          options={zones.options}
          searchLabel={t("company.searchTimezone")}
          emptyLabel={t("company.noTimezones")}
          onChange={(timezone) => change({ ...draft, timezone })}
        />
      </Field>
      <fieldset className="grid gap-2">
        <legend className="mb-2 text-sm font-medium">{t("sla.calendar.hours")}</legend>
        {dayKeys.map((day) => {
          const dayName = t(`sla.days.${day}`);
          const spans = draft.days[day];
          return (
            <div key={day} data-day={day} className="flex flex-wrap items-start gap-x-4 gap-y-2">
              <label className="flex w-36 items-center gap-2 pt-1.5 text-sm">
                <Checkbox checked={spans.length > 0} onChange={(event) => change(switchDay(draft, day, event.target.checked))} />
                {dayName}
              </label>
              {spans.length === 0 ? (
                <span className="pt-1.5 text-sm text-muted-foreground">{t("sla.calendar.dayOff")}</span>
              ) : (
                <div className="grid gap-1.5">
                  {spans.map((span, index) => {
                    const name = `${dayName}–${index + 1}`;
                    return (
                      <div key={index} className="flex items-center gap-1.5">
                        <Input
                          type="time"
                          className="w-32"
                          aria-label={t("sla.calendar.from", { span: name })}
                          value={span.from}
                          onChange={(event) => change(setSpan(draft, day, index, { ...span, from: event.target.value }))}
                        />
                        <span aria-hidden>–</span>
                        <Input
                          type="time"
                          className="w-32"
                          aria-label={t("sla.calendar.to", { span: name })}
                          value={span.to}
                          onChange={(event) => change(setSpan(draft, day, index, { ...span, to: event.target.value }))}
                        />
                        {spans.length > 1 && (
                          <Button
                            type="button"
                            variant="ghost"
                            size="icon-sm"
                            aria-label={t("sla.calendar.removeSpan", { span: name })}
                            onClick={() => change(removeSpan(draft, day, index))}
                          >
                            <X aria-hidden />
                          </Button>
                        )}
                        {index === spans.length - 1 && spans.length < maxSpans && (
                          <Button
                            type="button"
                            variant="ghost"
                            size="icon-sm"
                            aria-label={t("sla.calendar.addSpan", { day: dayName })}
                            onClick={() => change(addSpan(draft, day))}
                          >
                            <Plus aria-hidden />
                          </Button>
                        )}
                      </div>
                    );
                  })}
                </div>
              )}
            </div>
          );
        })}
      </fieldset>
      <fieldset className="grid gap-2">
        <legend className="mb-2 text-sm font-medium">{t("sla.calendar.holidays")}</legend>
        <div className="flex items-end gap-2">
          <Field label={t("sla.calendar.holiday")}>
            <Input type="date" className="w-44" value={holiday} onChange={(event) => setHoliday(event.target.value)} />
          </Field>
          <Button
            type="button"
            variant="outline"
            disabled={!mayAddHoliday(draft, holiday)}
            onClick={() => {
              change(addHoliday(draft, holiday));
              setHoliday("");
            }}
          >
            {t("sla.calendar.addHoliday")}
          </Button>
        </div>
        {draft.holidays.length > 0 && (
          <ul className="flex flex-wrap gap-1.5">
            {draft.holidays.map((day) => (
              <li key={day}>
                <Button
                  type="button"
                  variant="outline"
                  size="xs"
                  aria-label={t("sla.calendar.removeHoliday", { day })}
                  onClick={() => change(removeHoliday(draft, day))}
                >
                  {day}
                  <X aria-hidden />
                </Button>
              </li>
            ))}
          </ul>
        )}
      </fieldset>
      {problem && <ProblemAlert problem={problem} />}
      <div className="flex gap-2">
        <Button type="submit" disabled={draft.name.trim() === "" || saving}>
          {t("sla.save")}
        </Button>
        <Button type="button" variant="outline" onClick={onClose}>
          {t("sla.cancel")}
        </Button>
      </div>
    </form>
  );
}
