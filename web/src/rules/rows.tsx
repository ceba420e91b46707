// The rows with which a condition or an action of a rule or an SLA step is edited.

import { Link } from "@tanstack/react-router";
import { X } from "lucide-react";
import { useMemo } from "react";
import { useTranslation } from "react-i18next";
import { useUsersDirectory } from "@/app-shell";
import { useGroups } from "@/inbox/data/groups";
import { getReplyTemplates, getSlaPolicies, getWebhooks } from "@/public";
import { Button, Input, Select, cn, inputClasses, type SelectOption } from "@/ui";
import {
  actionKinds,
  actionWithType,
  conditionFields,
  conditionForField,
  conditionWithOp,
  fieldChoices,
  isFlagField,
  notifyTargets,
  opsOf,
  ticketPriorities,
  ticketStatuses,
  type ActionDraft,
  type ActionKind,
  type ConditionDraft,
  type ConditionField,
  type ConditionOp,
} from "./model";

/** The fixed Yes/No values of a flag test. */
const flagValues = ["true", "false"] as const;

export interface ConditionRowProps {
  condition: ConditionDraft;
  /** The row's place, from 0; labels count from 1. */
  index: number;
  onChange: (next: ConditionDraft) => void;
  /** Shown as a remove button when given. */
  onRemove?: () => void;
  error?: string;
  nameError?: string;
}

function FieldError({ id, text }: { id: string; text: string | undefined }) {
  if (!text) return null;
  return (
    <p id={id} role="alert" className="text-xs text-destructive-text">
      {text}
    </p>
  );
}

export function ConditionRow({ condition, index, onChange, onRemove, error, nameError }: ConditionRowProps) {
  const { t, i18n } = useTranslation();
  const number = index + 1;
  const { field, op } = condition;
  const base = `condition-${index}`;
  const fieldOptions = useMemo<SelectOption[]>(
    () => conditionFields.map((value) => ({ value, label: t(`rules.fields.${value}`) })),
    // The labels follow the language.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [t, i18n.language],
  );
  const opOptions = opsOf(field).map((value) => ({ value, label: t(`rules.ops.${value}`) }));
  const choices = fieldChoices[field];
  const valueError = error ? `${base}-error` : undefined;

  const value = (() => {
    if (isFlagField(field)) {
      return (
        <Select
          aria-label={t("rules.value")}
          options={flagValues.map((v) => ({ value: v, label: t(v === "true" ? "rules.yes" : "rules.no") }))}
          value={condition.value}
          onValueChange={(next) => onChange({ ...condition, value: next })}
          aria-invalid={error ? true : undefined}
          aria-describedby={valueError}
        />
      );
    }
    if (field === "time") {
      return (
        <div className="flex flex-wrap items-center gap-2">
          <label className="flex items-center gap-1.5 text-sm">
            {t("rules.timeFrom")}
            <Input
              type="time"
              className="w-32"
              value={condition.value}
              aria-invalid={error ? true : undefined}
              aria-describedby={valueError}
              onChange={(event) => onChange({ ...condition, value: event.target.value })}
            />
          </label>
          <label className="flex items-center gap-1.5 text-sm">
            {t("rules.timeTo")}
            <Input
              type="time"
              className="w-32"
              value={condition.to}
              aria-invalid={error ? true : undefined}
              aria-describedby={valueError}
              onChange={(event) => onChange({ ...condition, to: event.target.value })}
            />
          </label>
        </div>
      );
    }
    if (choices && op === "one_of") {
      const toggle = (choice: string, on: boolean) => {
        const values = on ? [...condition.values.filter((v) => v !== choice), choice] : condition.values.filter((v) => v !== choice);
        onChange({ ...condition, values, value: values.join(", ") });
      };
      return (
        <div role="group" aria-label={t("rules.value")} aria-describedby={valueError} className="flex flex-wrap gap-x-4 gap-y-1.5">
          {choices.map((choice) => (
            <label key={choice} className="flex items-center gap-1.5 text-sm">
              <input
                type="checkbox"
                className="size-4 accent-primary"
                checked={condition.values.includes(choice)}
                onChange={(event) => toggle(choice, event.target.checked)}
              />
              {t(`rules.choice.${choice}`)}
            </label>
          ))}
        </div>
      );
    }
    if (choices) {
      return (
        <Select
          aria-label={t("rules.value")}
          options={choices.map((choice) => ({ value: choice, label: t(`rules.choice.${choice}`) }))}
          value={condition.value}
          onValueChange={(next) => onChange({ ...condition, value: next, values: [] })}
          aria-invalid={error ? true : undefined}
          aria-describedby={valueError}
        />
      );
    }
    const hint = op === "one_of" ? "rules.oneOfHint" : field === "from_domain" ? "rules.domainHint" : "rules.valueHint";
    return (
      <Input
        aria-label={t("rules.value")}
        placeholder={t(hint)}
        value={condition.value}
        aria-invalid={error ? true : undefined}
        aria-describedby={valueError}
        // Typing replaces any list read from the server: what is written is what the person typed.
        onChange={(event) => onChange({ ...condition, value: event.target.value, values: [] })}
      />
    );
  })();

  return (
    <div data-condition-row={index} className="grid gap-1.5 rounded-md border p-3">
      <div className="flex flex-wrap items-start gap-2">
        <Select
          className="w-52"
          aria-label={t("rules.field", { number })}
          options={fieldOptions}
          value={field}
          onValueChange={(next) => onChange(conditionForField(next as ConditionField))}
        />
        {field === "header" && (
          <Input
            className="w-44"
            aria-label={t("rules.headerName")}
            placeholder={t("rules.headerName")}
            maxLength={100}
            pattern="[!-9;-~]+"
            value={condition.name}
            aria-invalid={nameError ? true : undefined}
            aria-describedby={nameError ? `${base}-name-error` : undefined}
            onChange={(event) => onChange({ ...condition, name: event.target.value })}
          />
        )}
        {!isFlagField(field) && (
          <Select
            className="w-48"
            aria-label={t("rules.op", { number })}
            options={opOptions}
            value={op}
            onValueChange={(next) => onChange(conditionWithOp(condition, next as ConditionOp))}
          />
        )}
        <div className="min-w-48 flex-1">{value}</div>
        {onRemove && (
          <Button type="button" variant="ghost" size="icon" aria-label={t("rules.removeCondition", { number })} onClick={onRemove}>
            <X aria-hidden />
          </Button>
        )}
      </div>
      <FieldError id={`${base}-name-error`} text={nameError} />
      <FieldError id={`${base}-error`} text={error} />
      {(field === "time" || field === "weekday") && (
        <p className="text-xs text-muted-foreground">
          {t("rules.timeHint")}{" "}
          <Link to="/settings/company" className="text-primary underline-offset-4 hover:underline">
            {t("rules.timeSettings")}
          </Link>
        </p>
      )}
      {field === "time" && <p className="text-xs text-muted-foreground">{t("rules.overnightHint")}</p>}
      {field === "status" && <p className="text-xs text-muted-foreground">{t("rules.statusHint")}</p>}
    </div>
  );
}

interface NamedItem {
  id: string;
  name: string;
  enabled?: boolean;
}

interface ItemsAnswer {
  items?: readonly NamedItem[];
}

interface TemplatesAnswer {
  templates?: readonly NamedItem[];
}

const noItems: readonly NamedItem[] = [];

function listOf(list: readonly NamedItem[] | undefined): readonly NamedItem[] {
  return Array.isArray(list) ? list : noItems;
}

/** The webhooks, fetched only while `needed`. */
export function useWebhookNames(needed: boolean): readonly NamedItem[] {
  const { data } = getWebhooks.useQuery<ItemsAnswer>({ enabled: needed });
  return listOf(data?.items);
}

/** The reply templates, fetched only while `needed`. */
export function useTemplateNames(needed: boolean): readonly NamedItem[] {
  const { data } = getReplyTemplates.useQuery<TemplatesAnswer>({ enabled: needed });
  return listOf(data?.templates);
}

/** The SLA policies, fetched only while `needed`. */
export function usePolicyNames(needed: boolean): readonly NamedItem[] {
  const { data } = getSlaPolicies.useQuery<ItemsAnswer>({ enabled: needed });
  return listOf(data?.items);
}

export interface ActionRowProps {
  action: ActionDraft;
  index: number;
  onChange: (next: ActionDraft) => void;
  onRemove?: () => void;
  error?: string;
  /** The action types the menu offers; all 13 unless given. */
  kinds?: readonly ActionKind[];
}

const textarea = cn(inputClasses, "h-auto py-2");

export function ActionRow({ action, index, onChange, onRemove, error, kinds = actionKinds }: ActionRowProps) {
  const { t } = useTranslation();
  const number = index + 1;
  const { type } = action;
  const people = useUsersDirectory();
  const groups = useGroups();
  const webhooks = useWebhookNames(type === "webhook");
  const templates = useTemplateNames(type === "template");
  const policies = usePolicyNames(type === "sla");
  const errorId = error ? `action-${index}-error` : undefined;
  const valueLabel = t("rules.actionValue", { number });
  const common = { "aria-label": valueLabel, "aria-invalid": error ? true : undefined, "aria-describedby": errorId } as const;
  const choose: SelectOption = { value: "", label: t("rules.choose") };

  const menu = (options: SelectOption[]) => (
    <Select {...common} options={[choose, ...options]} value={action.value} onValueChange={(value) => onChange({ ...action, value })} />
  );

  const value = (() => {
    switch (type) {
      case "assign":
        return menu(people.list.map((person) => ({ value: person.id, label: person.name })));
      case "notify":
        return menu([
          ...notifyTargets.map((target) => ({ value: target, label: t(`sla.notify.${target}`) })),
          ...people.list.map((person) => ({ value: person.id, label: person.name })),
        ]);
      case "group":
        return menu(groups.flat.map(({ group, depth }) => ({ value: group.id, label: group.name, depth })));
      case "status":
        return menu(ticketStatuses.map((status) => ({ value: status, label: t(`ticket.status.${status}`) })));
      case "priority":
        return menu(ticketPriorities.map((priority) => ({ value: priority, label: t(`ticket.priority.${priority}`) })));
      case "template":
        return menu(templates.map((item) => ({ value: item.id, label: item.name })));
      case "sla":
        return menu(
          policies.map((item) => ({
            value: item.id,
            label: item.enabled === false ? t("rules.disabledPolicy", { name: item.name }) : item.name,
          })),
        );
      case "webhook":
        return menu(webhooks.map((item) => ({ value: item.id, label: item.name })));
      case "reject":
        return null;
      case "autoreply":
        return (
          <textarea
            {...common}
            className={textarea}
            rows={4}
            maxLength={10_000}
            placeholder={t("rules.autoreplyHint")}
            value={action.value}
            onChange={(event) => onChange({ ...action, value: event.target.value })}
          />
        );
      case "forward":
        return (
          <Input
            {...common}
            type="email"
            maxLength={254}
            placeholder={t("rules.forwardHint")}
            value={action.value}
            onChange={(event) => onChange({ ...action, value: event.target.value })}
          />
        );
      case "tag":
      case "untag":
        return (
          <Input
            {...common}
            maxLength={50}
            placeholder={t("rules.tagHint")}
            value={action.value}
            onChange={(event) => onChange({ ...action, value: event.target.value })}
          />
        );
    }
  })();

  // A type that the menu no longer offers (a trigger changed) stays in the row's own menu.
  const offered = kinds.includes(type) ? kinds : [...kinds, type];
  return (
    <div data-action-row={index} className="grid gap-1.5 rounded-md border p-3">
      <div className="flex flex-wrap items-start gap-2">
        <Select
          className="w-48"
          aria-label={t("rules.action", { number })}
          options={actionKinds.filter((kind) => offered.includes(kind)).map((kind) => ({ value: kind, label: t(`rules.actions.${kind}`) }))}
          value={type}
          onValueChange={(next) => onChange(actionWithType(action, next as ActionKind))}
        />
        {value && <div className="min-w-48 flex-1">{value}</div>}
        {!value && <div className="flex-1" />}
        {onRemove && (
          <Button type="button" variant="ghost" size="icon" aria-label={t("rules.removeAction", { number })} onClick={onRemove}>
            <X aria-hidden />
          </Button>
        )}
      </div>
      <FieldError id={`action-${index}-error`} text={error} />
      {type === "template" && <p className="text-xs text-muted-foreground">{t("rules.templateHint")}</p>}
      {type === "sla" && <p className="text-xs text-muted-foreground">{t("rules.slaHint")}</p>}
      {type === "reject" && <p className="text-xs text-destructive-text">{t("rules.rejectWarning")}</p>}
    </div>
  );
}
