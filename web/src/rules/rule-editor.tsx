// The editor of one rule: name, trigger, condition and action rows, checks from the first submit on.

import { useQueryClient } from "@tanstack/react-query";
import { useEffect, useMemo, useState, type FormEvent } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "@/app-shell";
import { ApiError, getRules, postRules, putRulesByRule, useIdempotencyKey } from "@/public";
import { Alert, Button, Field, Input, Select } from "@/ui";
import { newAction, newCondition, type ActionDraft, type ConditionDraft } from "./model";
import { ActionRow, ConditionRow } from "./rows";
import {
  detailRows,
  draftToBody,
  hasProblems,
  kindsFor,
  maxActions,
  newRuleDraft,
  ruleErrorKey,
  ruleProblems,
  ruleToDraft,
  type Rule,
  type RuleDraft,
  type Trigger,
} from "./rule-draft";

export interface RuleEditorProps {
  /** The rule to edit; a new rule without it. */
  rule?: Rule;
  onClose: () => void;
  /** Told whether the draft differs from the one it started from. */
  onDirty: (dirty: boolean) => void;
}

interface SaveError {
  key: string;
  detail?: string;
}

export function RuleEditor({ rule, onClose, onDirty }: RuleEditorProps) {
  const { t } = useTranslation();
  const client = useQueryClient();
  const keyFor = useIdempotencyKey();
  const start = useMemo(() => (rule ? ruleToDraft(rule) : undefined) ?? newRuleDraft(), [rule]);
  const [draft, setDraft] = useState<RuleDraft>(start);
  const [submitted, setSubmitted] = useState(false);
  const [saveError, setSaveError] = useState<SaveError | undefined>();
  const create = postRules.useMutation({ meta: { toastHandled: true } });
  const replace = putRulesByRule.useMutation({ meta: { toastHandled: true } });
  const saving = create.isPending || replace.isPending;

  const dirty = JSON.stringify(draft) !== JSON.stringify(start);
  useEffect(() => onDirty(dirty), [dirty, onDirty]);
  useEffect(() => () => onDirty(false), [onDirty]);

  const change = (next: RuleDraft) => {
    setDraft(next);
    setSaveError(undefined);
  };
  const setTest = (index: number, test: ConditionDraft) => change({ ...draft, tests: draft.tests.map((old, i) => (i === index ? test : old)) });
  const setAction = (index: number, action: ActionDraft) =>
    change({ ...draft, actions: draft.actions.map((old, i) => (i === index ? action : old)) });

  const problems = submitted ? ruleProblems(draft) : undefined;
  const detail = saveError?.key === "rules.invalid" && saveError.detail ? detailRows(saveError.detail, draft.mode, draft.tests.length, draft.actions.length) : undefined;
  const kinds = kindsFor(draft.trigger);

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    setSubmitted(true);
    if (hasProblems(ruleProblems(draft))) return;
    const body = draftToBody(draft);
    try {
      if (rule) {
        const key = keyFor(["replace", rule.id, body]);
        await replace.mutateAsync({ id: rule.id, data: body, init: { headers: { "If-Match": `"${rule.version}"`, "Idempotency-Key": key } } });
      } else {
        await create.mutateAsync({ data: body, init: { headers: { "Idempotency-Key": keyFor(["create", body]) } } });
      }
      void client.invalidateQueries({ queryKey: getRules.queryKey() });
      toast.success(t(!rule && !body.enabled ? "rules.createdDisabled" : "rules.saved"));
      onClose();
    } catch (error) {
      const code = error instanceof ApiError ? (error.status === 412 ? "version_conflict" : error.code) : undefined;
      const next: SaveError = { key: ruleErrorKey(code) };
      if (code === "rule_invalid" && error instanceof ApiError) next.detail = error.message;
      setSaveError(next);
    }
  };

  const triggerOptions = (["opened", "reply"] as const).map((value) => ({ value, label: t(`rules.triggers.${value}`) }));
  const modeOptions = (["all", "any"] as const).map((value) => ({ value, label: t(`rules.modes.${value}`) }));
  const titleId = "rule-editor-title";

  return (
    <form aria-labelledby={titleId} noValidate onSubmit={(event) => void submit(event)} className="grid gap-4 rounded-lg border p-4">
      <h2 id={titleId} className="text-lg font-semibold">
        {t(rule ? "rules.editTitle" : "rules.newTitle")}
      </h2>
      <Field label={t("rules.name")} error={problems?.name ? t(problems.name) : undefined}>
        <Input value={draft.name} maxLength={200} onChange={(event) => change({ ...draft, name: event.target.value })} />
      </Field>
      <Field label={t("rules.trigger")}>
        <Select options={triggerOptions} value={draft.trigger} onValueChange={(value) => change({ ...draft, trigger: value as Trigger })} />
      </Field>
      <fieldset className="grid gap-2">
        <legend className="mb-2 text-sm font-medium">{t("rules.conditions")}</legend>
        <Select
          className="w-56"
          aria-label={t("rules.mode")}
          options={modeOptions}
          value={draft.mode}
          onValueChange={(value) => change({ ...draft, mode: value as RuleDraft["mode"] })}
        />
        {draft.tests.map((test, index) => (
          <ConditionRow
            key={index}
            condition={test}
            index={index}
            onChange={(next) => setTest(index, next)}
            onRemove={draft.tests.length > 1 ? () => change({ ...draft, tests: draft.tests.filter((_, i) => i !== index) }) : undefined}
            error={problems?.tests[index]?.value ? t(problems.tests[index].value) : detail?.tests[index]}
            nameError={problems?.tests[index]?.name ? t(problems.tests[index].name) : undefined}
          />
        ))}
        <div>
          <Button type="button" variant="outline" size="sm" onClick={() => change({ ...draft, tests: [...draft.tests, newCondition()] })}>
            {t("rules.addCondition")}
          </Button>
        </div>
      </fieldset>
      <fieldset className="grid gap-2">
        <legend className="mb-2 text-sm font-medium">{t("rules.actionsTitle")}</legend>
        {draft.actions.map((action, index) => {
          const problem = problems?.actions[index];
          return (
            <ActionRow
              key={index}
              action={action}
              index={index}
              kinds={kinds}
              onChange={(next) => setAction(index, next)}
              onRemove={draft.actions.length > 1 ? () => change({ ...draft, actions: draft.actions.filter((_, i) => i !== index) }) : undefined}
              error={problem ? t(problem) : detail?.actions[index]}
            />
          );
        })}
        {draft.actions.length < maxActions && (
          <div>
            <Button type="button" variant="outline" size="sm" onClick={() => change({ ...draft, actions: [...draft.actions, newAction()] })}>
              {t("rules.addAction")}
            </Button>
          </div>
        )}
      </fieldset>
      <div className="grid gap-1">
        <label className="flex items-center gap-2 text-sm">
          <input type="checkbox" className="size-4 accent-primary" checked={draft.enabled} onChange={(event) => change({ ...draft, enabled: event.target.checked })} />
          {t("rules.enabledEditor")}
        </label>
        <p className="ps-6 text-xs text-muted-foreground">{t("rules.enabledHint")}</p>
      </div>
      <label className="flex items-center gap-2 text-sm">
        <input type="checkbox" className="size-4 accent-primary" checked={draft.stop} onChange={(event) => change({ ...draft, stop: event.target.checked })} />
        {t("rules.stop")}
      </label>
      {saveError && (
        <Alert tone="error">
          {t(saveError.key)}
          {saveError.detail && <code className="ms-2 font-mono text-xs">{saveError.detail}</code>}
        </Alert>
      )}
      <div className="flex gap-2">
        <Button type="submit" disabled={saving}>
          {t("rules.save")}
        </Button>
        <Button type="button" variant="outline" onClick={onClose}>
          {t("rules.cancel")}
        </Button>
      </div>
    </form>
  );
}
