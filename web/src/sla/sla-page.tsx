// The SLA settings page: the policies in the order the server tries them and the business calendars,
// each section with at most one open editor.

import { useQueryClient } from "@tanstack/react-query";
import { ArrowDown, ArrowUp, Pencil, Trash2 } from "lucide-react";
import { useId, useMemo, useState } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "@/app-shell";
import {
  deleteBusinessCalendarsByCalendar,
  deleteSlaPoliciesByPolicy,
  getBusinessCalendars,
  getSlaPolicies,
  putSlaPoliciesOrder,
  useIdempotencyKey,
  useRenewingKey,
} from "@/public";
import { Alert, Button, Spinner } from "@/ui";
import { CalendarEditor } from "./calendar-editor";
import { calendarSummary, movedIds, policySummary, slaProblem, type BusinessCalendar, type SlaPolicy } from "./model";
import { PolicyEditor } from "./policy-editor";

interface ListAnswer<T> {
  items?: readonly T[];
}

type Editing = { kind: "none" } | { kind: "new" } | { kind: "edit"; id: string };

const policiesKey = getSlaPolicies.queryKey();
const calendarsKey = getBusinessCalendars.queryKey();
const handled = { toastHandled: true } as const;

function itemsOf<T>(answer: ListAnswer<T> | undefined): readonly T[] {
  return Array.isArray(answer?.items) ? answer.items : [];
}

interface PolicyRowProps {
  policy: SlaPolicy;
  index: number;
  count: number;
  calendarNames: ReadonlyMap<string, string>;
  moving: boolean;
  onMove: (by: -1 | 1) => void;
  onEdit: () => void;
}

function PolicyRow({ policy, index, count, calendarNames, moving, onMove, onEdit }: PolicyRowProps) {
  const { t, i18n } = useTranslation();
  const client = useQueryClient();
  const keyFor = useIdempotencyKey();
  const remove = deleteSlaPoliciesByPolicy.useMutation({ meta: handled });
  const [which, targets] = policySummary(policy, calendarNames, t, i18n.language);

  const deleteIt = async () => {
    try {
      await remove.mutateAsync({ id: policy.id, init: { headers: { "If-Match": `"${policy.version}"`, "Idempotency-Key": keyFor(["remove", policy.id]) } } });
    } catch (error) {
      toast.error(t(slaProblem(error).key));
    }
    void client.invalidateQueries({ queryKey: policiesKey });
  };

  return (
    <li data-policy={policy.id} className="grid gap-1 rounded-lg border p-3">
      <div className="flex flex-wrap items-center gap-2">
        <span className="flex min-w-0 flex-1 flex-wrap items-center gap-2">
          <span className="font-medium break-words" data-policy-name>
            {policy.name}
          </span>
          {!policy.enabled && <span className="rounded-full border px-2 py-0.5 text-xs text-muted-foreground">{t("sla.policy.disabled")}</span>}
        </span>
        <Button type="button" variant="ghost" size="icon-sm" aria-label={t("sla.policy.up", { name: policy.name })} disabled={index === 0 || moving} onClick={() => onMove(-1)}>
          <ArrowUp aria-hidden />
        </Button>
        <Button
          type="button"
          variant="ghost"
          size="icon-sm"
          aria-label={t("sla.policy.down", { name: policy.name })}
          disabled={index === count - 1 || moving}
          onClick={() => onMove(1)}
        >
          <ArrowDown aria-hidden />
        </Button>
        <Button type="button" variant="ghost" size="icon-sm" aria-label={t("sla.edit", { name: policy.name })} onClick={onEdit}>
          <Pencil aria-hidden />
        </Button>
        <Button
          type="button"
          variant="ghost"
          size="icon-sm"
          aria-label={t("sla.delete", { name: policy.name })}
          disabled={remove.isPending}
          onClick={() => void deleteIt()}
        >
          <Trash2 aria-hidden />
        </Button>
      </div>
      <p className="text-sm text-muted-foreground" data-policy-summary>
        {which}
      </p>
      {targets !== "" && (
        <p className="text-sm text-muted-foreground" data-policy-targets>
          {targets}
        </p>
      )}
    </li>
  );
}

function CalendarRow({ calendar, onEdit }: { calendar: BusinessCalendar; onEdit: () => void }) {
  const { t } = useTranslation();
  const client = useQueryClient();
  const keyFor = useIdempotencyKey();
  const remove = deleteBusinessCalendarsByCalendar.useMutation({ meta: handled });

  const deleteIt = async () => {
    try {
      await remove.mutateAsync({
        id: calendar.id,
        init: { headers: { "If-Match": `"${calendar.version}"`, "Idempotency-Key": keyFor(["remove", calendar.id]) } },
      });
    } catch (error) {
      toast.error(t(slaProblem(error).key));
    }
    void client.invalidateQueries({ queryKey: calendarsKey });
  };

  return (
    <li data-calendar={calendar.id} className="flex flex-wrap items-start gap-2 rounded-lg border p-3">
      <div className="min-w-0 flex-1">
        <div className="font-medium break-words">{calendar.name}</div>
        <div className="text-sm text-muted-foreground">{calendarSummary(calendar, t)}</div>
      </div>
      <Button type="button" variant="ghost" size="icon-sm" aria-label={t("sla.edit", { name: calendar.name })} onClick={onEdit}>
        <Pencil aria-hidden />
      </Button>
      <Button
        type="button"
        variant="ghost"
        size="icon-sm"
        aria-label={t("sla.delete", { name: calendar.name })}
        disabled={remove.isPending}
        onClick={() => void deleteIt()}
      >
        <Trash2 aria-hidden />
      </Button>
    </li>
  );
}

export function SlaPage() {
  const { t } = useTranslation();
  const client = useQueryClient();
  // Kept for a retry after a failure, renewed after each success, so the same order asked for later acts again.
  const orderKey = useRenewingKey();
  const policiesId = useId();
  const calendarsId = useId();
  // The page shows a failed load itself: no application-wide toast for it.
  const policiesQuery = getSlaPolicies.useQuery<ListAnswer<SlaPolicy>>({ meta: handled });
  const calendarsQuery = getBusinessCalendars.useQuery<ListAnswer<BusinessCalendar>>({ meta: handled });
  const order = putSlaPoliciesOrder.useMutation<ListAnswer<SlaPolicy>>({ meta: handled });
  const [policyEditing, setPolicyEditing] = useState<Editing>({ kind: "none" });
  const [calendarEditing, setCalendarEditing] = useState<Editing>({ kind: "none" });
  const policies = itemsOf(policiesQuery.data);
  const calendars = itemsOf(calendarsQuery.data);
  const calendarNames = useMemo(() => new Map(calendars.map((calendar) => [calendar.id, calendar.name])), [calendars]);

  const move = async (index: number, by: -1 | 1) => {
    const ids = movedIds(
      policies.map((policy) => policy.id),
      index,
      by,
    );
    try {
      const answer = await order.mutateAsync({ data: { ids }, init: { headers: { "Idempotency-Key": orderKey.keyFor(["order", ids]) } } });
      orderKey.renew();
      client.setQueryData(policiesKey, answer);
    } catch {
      void client.invalidateQueries({ queryKey: policiesKey });
      toast.error(t("sla.failed"));
    }
  };

  const header = (
    <div className="grid gap-1">
      <h1 className="text-xl font-semibold">{t("sla.title")}</h1>
      <p className="text-sm text-muted-foreground">{t("sla.intro")}</p>
    </div>
  );

  if (policiesQuery.isPending || calendarsQuery.isPending) {
    return (
      <div className="mx-auto grid w-full max-w-4xl gap-4 p-6">
        {header}
        <Spinner />
      </div>
    );
  }
  if (policiesQuery.isError || calendarsQuery.isError) {
    return (
      <div className="mx-auto grid w-full max-w-4xl gap-4 p-6">
        {header}
        <Alert tone="error">{t("sla.loadError")}</Alert>
      </div>
    );
  }

  const closePolicy = () => setPolicyEditing({ kind: "none" });
  const closeCalendar = () => setCalendarEditing({ kind: "none" });
  const editedPolicy = policyEditing.kind === "edit" ? policies.find((policy) => policy.id === policyEditing.id) : undefined;
  const editedCalendar = calendarEditing.kind === "edit" ? calendars.find((calendar) => calendar.id === calendarEditing.id) : undefined;

  return (
    <div className="mx-auto grid w-full max-w-4xl gap-6 p-6">
      {header}
      <section aria-labelledby={policiesId} className="grid gap-3">
        <h2 id={policiesId} className="text-lg font-semibold">
          {t("sla.policies")}
        </h2>
        {policyEditing.kind === "none" && (
          <div>
            <Button type="button" variant="outline" onClick={() => setPolicyEditing({ kind: "new" })}>
              {t("sla.policy.add")}
            </Button>
          </div>
        )}
        <p className="text-sm text-muted-foreground">{t("sla.policiesHint")}</p>
        {policyEditing.kind === "new" && <PolicyEditor calendars={calendars} onClose={closePolicy} />}
        {editedPolicy && <PolicyEditor key={editedPolicy.id} policy={editedPolicy} calendars={calendars} onClose={closePolicy} />}
        {policies.length === 0 && <p className="text-sm text-muted-foreground">{t("sla.policy.none")}</p>}
        {policies.length > 0 && (
          <ol aria-label={t("sla.policies")} className="grid gap-2">
            {policies.map((policy, index) => (
              <PolicyRow
                key={policy.id}
                policy={policy}
                index={index}
                count={policies.length}
                calendarNames={calendarNames}
                moving={order.isPending}
                onMove={(by) => void move(index, by)}
                onEdit={() => setPolicyEditing({ kind: "edit", id: policy.id })}
              />
            ))}
          </ol>
        )}
      </section>
      <section aria-labelledby={calendarsId} className="grid gap-3">
        <h2 id={calendarsId} className="text-lg font-semibold">
          {t("sla.calendars")}
        </h2>
        {calendarEditing.kind === "none" && (
          <div>
            <Button type="button" variant="outline" onClick={() => setCalendarEditing({ kind: "new" })}>
              {t("sla.calendar.add")}
            </Button>
          </div>
        )}
        <p className="text-sm text-muted-foreground">{t("sla.calendarsHint")}</p>
        {calendarEditing.kind === "new" && <CalendarEditor onClose={closeCalendar} />}
        {editedCalendar && <CalendarEditor key={editedCalendar.id} calendar={editedCalendar} onClose={closeCalendar} />}
        {calendars.length > 0 && (
          <ul aria-label={t("sla.calendars")} className="grid gap-2">
            {calendars.map((calendar) => (
              <CalendarRow key={calendar.id} calendar={calendar} onEdit={() => setCalendarEditing({ kind: "edit", id: calendar.id })} />
            ))}
          </ul>
        )}
      </section>
    </div>
  );
}
