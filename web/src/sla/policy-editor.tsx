// The editor of one SLA policy: which tickets, targets per priority and the escalation steps. A
// policy the form cannot show is never written by it: the editor then shows only an alert.

import { useQueryClient } from "@tanstack/react-query";
import { X } from "lucide-react";
import { useId, useMemo, useState, type FormEvent, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "@/app-shell";
import { getSlaPolicies, postSlaPolicies, putSlaPoliciesByPolicy, useIdempotencyKey } from "@/public";
import { ActionRow, ConditionRow, newAction, newCondition, type ActionDraft, type ConditionDraft } from "@/rules";
import { Alert, Button, Checkbox, Field, Input, Select } from "@/ui";
import { ProblemAlert } from "./calendar-editor";
import { DurationInput } from "./duration-input";
import {
  clocks,
  escalationKinds,
  maxSteps,
  nameLimit,
  newPolicyDraft,
  newStep,
  notifyHint,
  policyBody,
  policyToDraft,
  priorities,
  slaProblem,
  stepTimes,
  type BusinessCalendar,
  type Clock,
  type PolicyDraft,
  type SlaPolicy,
  type SlaProblem,
  type StepDraft,
  type StepTime,
  type TargetDraft,
} from "./model";

export interface PolicyEditorProps {
  /** The policy to edit; a new one without it. */
  policy?: SlaPolicy;
  calendars: readonly BusinessCalendar[];
  onClose: () => void;
}

/** The calendar menu's value for "Round the clock": the kit's menu takes no empty value. */
const roundTheClock = "round-the-clock";
const everyTicket = "every";

interface StepBoxProps {
  step: StepDraft;
  index: number;
  onChange: (step: StepDraft) => void;
  onRemove: () => void;
}

function StepBox({ step, index, onChange, onRemove }: StepBoxProps) {
  const { t } = useTranslation();
  const number = index + 1;
  const hint = notifyHint(step);
  const setAction = (at: number, action: ActionDraft) => onChange({ ...step, actions: step.actions.map((old, i) => (i === at ? action : old)) });
  return (
    <div data-step={index} className="grid gap-2 rounded-md border p-3">
      <div className="flex items-center justify-between gap-2">
        <span className="text-sm font-medium">{t("sla.policy.step", { number })}</span>
        <Button type="button" variant="ghost" size="icon-sm" aria-label={t("sla.policy.removeStep", { number })} onClick={onRemove}>
          <X aria-hidden />
        </Button>
      </div>
      <div className="flex flex-wrap items-center gap-2">
        {step.when !== "at" && (
          <DurationInput
            label={t("sla.policy.stepMinutes", { number })}
            value={step.minutes}
            onChange={(minutes) => onChange({ ...step, minutes: minutes ?? 0 })}
          />
        )}
        <Select
          className="w-44"
          aria-label={t("sla.policy.stepWhen", { number })}
          options={stepTimes.map((value) => ({ value, label: t(`sla.policy.when.${value}`) }))}
          value={step.when}
          onValueChange={(when) => onChange({ ...step, when: when as StepTime })}
        />
        <Select
          className="w-48"
          aria-label={t("sla.policy.stepClock", { number })}
          options={clocks.map((value) => ({ value, label: t(`sla.policy.clock.${value}`) }))}
          value={step.clock}
          onValueChange={(clock) => onChange({ ...step, clock: clock as Clock })}
        />
      </div>
      {hint && <p className="text-xs text-muted-foreground">{t(hint)}</p>}
      {step.actions.map((action, at) => (
        <ActionRow
          key={at}
          action={action}
          index={at}
          kinds={escalationKinds}
          onChange={(next) => setAction(at, next)}
          onRemove={step.actions.length > 1 ? () => onChange({ ...step, actions: step.actions.filter((_, i) => i !== at) }) : undefined}
        />
      ))}
      <div>
        <Button type="button" variant="outline" size="sm" onClick={() => onChange({ ...step, actions: [...step.actions, newAction()] })}>
          {t("rules.addAction")}
        </Button>
      </div>
    </div>
  );
}

export function PolicyEditor({ policy, calendars, onClose }: PolicyEditorProps) {
  const { t } = useTranslation();
  const titleId = useId();
  const start = useMemo(() => (policy ? policyToDraft(policy) : newPolicyDraft()), [policy]);
  const title = (
    <h3 id={titleId} className="text-base font-semibold">
      {t(policy ? "sla.policy.edit" : "sla.policy.new")}
    </h3>
  );
  if (!start) {
    return (
      <section aria-labelledby={titleId} className="grid gap-4 rounded-lg border p-4">
        {title}
        <Alert tone="error">{t("sla.policy.unreadable")}</Alert>
        <div>
          <Button type="button" variant="outline" onClick={onClose}>
            {t("sla.cancel")}
          </Button>
        </div>
      </section>
    );
  }
  return <PolicyForm policy={policy} start={start} calendars={calendars} onClose={onClose} titleId={titleId} title={title} />;
}

interface PolicyFormProps extends PolicyEditorProps {
  start: PolicyDraft;
  titleId: string;
  title: ReactNode;
}

function PolicyForm({ policy: shown, start, calendars, onClose, titleId, title }: PolicyFormProps) {
  const { t } = useTranslation();
  // The version the draft started from: a refreshed list must not turn a stale save into an overwrite.
  const [policy] = useState(shown);
  const client = useQueryClient();
  const keyFor = useIdempotencyKey();
  const [draft, setDraft] = useState<PolicyDraft>(start);
  const [problem, setProblem] = useState<SlaProblem | undefined>();
  const create = postSlaPolicies.useMutation({ meta: { toastHandled: true } });
  const replace = putSlaPoliciesByPolicy.useMutation({ meta: { toastHandled: true } });
  const saving = create.isPending || replace.isPending;

  const change = (next: PolicyDraft) => {
    setDraft(next);
    setProblem(undefined);
  };
  const setTest = (index: number, test: ConditionDraft) => change({ ...draft, tests: draft.tests.map((old, i) => (i === index ? test : old)) });
  const setTarget = (priority: (typeof priorities)[number], target: TargetDraft) =>
    change({ ...draft, targets: { ...draft.targets, [priority]: target } });
  const setStep = (index: number, step: StepDraft) => change({ ...draft, steps: draft.steps.map((old, i) => (i === index ? step : old)) });

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (draft.name.trim() === "" || saving) return;
    const body = policyBody(draft);
    try {
      if (policy) {
        const headers = { "If-Match": `"${policy.version}"`, "Idempotency-Key": keyFor(["replace", policy.id, body]) };
        await replace.mutateAsync({ id: policy.id, data: body, init: { headers } });
      } else {
        await create.mutateAsync({ data: body, init: { headers: { "Idempotency-Key": keyFor(["create", body]) } } });
      }
      void client.invalidateQueries({ queryKey: getSlaPolicies.queryKey() });
      toast.success(t("sla.saved"));
      onClose();
    } catch (error) {
      setProblem(slaProblem(error));
    }
  };

  const calendarOptions = [
    { value: roundTheClock, label: t("sla.policy.roundTheClock") },
    ...calendars.map((calendar) => ({ value: calendar.id, label: calendar.name })),
  ];
  // A calendar deleted meanwhile stays chosen under its id until another is chosen.
  if (draft.calendarId !== null && !calendars.some((calendar) => calendar.id === draft.calendarId)) {
    calendarOptions.push({ value: draft.calendarId, label: "—" });
  }
  const whichOptions = [
    { value: everyTicket, label: t("sla.policy.everyTicket") },
    { value: "all", label: t("rules.modes.all") },
    { value: "any", label: t("rules.modes.any") },
  ];

  return (
    <form aria-labelledby={titleId} noValidate onSubmit={(event) => void submit(event)} className="grid gap-4 rounded-lg border p-4">
      {title}
      <Field label={t("sla.policy.name")}>
        <Input required maxLength={nameLimit} value={draft.name} onChange={(event) => change({ ...draft, name: event.target.value })} />
      </Field>
      <Field label={t("sla.policy.calendar")} description={t("sla.policy.calendarHint")}>
        <Select
          className="w-72"
          options={calendarOptions}
          value={draft.calendarId ?? roundTheClock}
          onValueChange={(value) => change({ ...draft, calendarId: value === roundTheClock ? null : value })}
        />
      </Field>
      <fieldset className="grid gap-2">
        <legend className="mb-2 text-sm font-medium">{t("sla.policy.which")}</legend>
        <Select
          className="w-56"
          aria-label={t("sla.policy.which")}
          options={whichOptions}
          value={draft.everyTicket ? everyTicket : draft.mode}
          onValueChange={(value) =>
            change(value === everyTicket ? { ...draft, everyTicket: true } : { ...draft, everyTicket: false, mode: value as PolicyDraft["mode"] })
          }
        />
        {!draft.everyTicket && (
          <>
            {draft.tests.map((test, index) => (
              <ConditionRow
                key={index}
                condition={test}
                index={index}
                onChange={(next) => setTest(index, next)}
                onRemove={draft.tests.length > 1 ? () => change({ ...draft, tests: draft.tests.filter((_, i) => i !== index) }) : undefined}
              />
            ))}
            <div>
              <Button type="button" variant="outline" size="sm" onClick={() => change({ ...draft, tests: [...draft.tests, newCondition()] })}>
                {t("rules.addCondition")}
              </Button>
            </div>
          </>
        )}
      </fieldset>
      <fieldset className="grid gap-2">
        <legend className="mb-1 text-sm font-medium">{t("sla.policy.targets")}</legend>
        <p className="text-xs text-muted-foreground">{t("sla.policy.targetsHint")}</p>
        <div role="table" className="grid grid-cols-[8rem_1fr_1fr] items-center gap-x-4 gap-y-2">
          <div role="row" className="contents">
            <span role="columnheader" />
            <span role="columnheader" className="text-sm font-medium">
              {t("sla.firstResponse")}
            </span>
            <span role="columnheader" className="text-sm font-medium">
              {t("sla.resolution")}
            </span>
          </div>
          {priorities.map((priority) => {
            const label = t(`ticket.priority.${priority}`);
            const target = draft.targets[priority];
            return (
              <div role="row" key={priority} className="contents">
                <span role="rowheader" className="text-sm">
                  {label}
                </span>
                <span role="cell">
                  <DurationInput
                    optional
                    label={t("sla.policy.targetFor", { clock: t("sla.firstResponse"), priority: label })}
                    value={target.firstResponse}
                    onChange={(firstResponse) => setTarget(priority, { ...target, firstResponse })}
                  />
                </span>
                <span role="cell">
                  <DurationInput
                    optional
                    label={t("sla.policy.targetFor", { clock: t("sla.resolution"), priority: label })}
                    value={target.resolution}
                    onChange={(resolution) => setTarget(priority, { ...target, resolution })}
                  />
                </span>
              </div>
            );
          })}
        </div>
      </fieldset>
      <fieldset className="grid gap-2">
        <legend className="mb-1 text-sm font-medium">{t("sla.policy.steps")}</legend>
        <p className="text-xs text-muted-foreground">{t("sla.policy.stepsHint")}</p>
        {draft.steps.map((step, index) => (
          <StepBox
            key={index}
            step={step}
            index={index}
            onChange={(next) => setStep(index, next)}
            onRemove={() => change({ ...draft, steps: draft.steps.filter((_, i) => i !== index) })}
          />
        ))}
        {draft.steps.length < maxSteps && (
          <div>
            <Button type="button" variant="outline" size="sm" onClick={() => change({ ...draft, steps: [...draft.steps, newStep()] })}>
              {t("sla.policy.addStep")}
            </Button>
          </div>
        )}
      </fieldset>
      <label className="flex items-center gap-2 text-sm">
        <Checkbox checked={draft.enabled} onChange={(event) => change({ ...draft, enabled: event.target.checked })} />
        {t("sla.policy.enabled")}
      </label>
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
