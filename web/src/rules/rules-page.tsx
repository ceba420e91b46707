// The rules settings page: the rules in the order the server applies them, the editor above them.

import { useQueryClient } from "@tanstack/react-query";
import { ArrowDown, ArrowUp, OctagonX } from "lucide-react";
import { useCallback, useMemo, useState } from "react";
import { useTranslation } from "react-i18next";
import { toast, useUsersDirectory } from "@/app-shell";
import { useGroups } from "@/inbox/data/groups";
import { ApiError, deleteRulesByRule, getRules, putRulesByRule, putRulesOrder, useRenewingKey } from "@/public";
import { Alert, Button } from "@/ui";
import { DryRunPanel, JournalPanel } from "./panels";
import { RuleEditor } from "./rule-editor";
import { ruleErrorKey, ruleSummary, ruleToDraft, switchedBody, type Rule, type SummaryNames } from "./rule-draft";
import { usePolicyNames, useTemplateNames, useWebhookNames } from "./rows";

interface RulesAnswer {
  items?: readonly Rule[];
}

type Editing = { kind: "none" } | { kind: "new" } | { kind: "rule"; id: string };

const listKey = getRules.queryKey();

function codeOf(error: unknown): string | undefined {
  if (!(error instanceof ApiError)) return undefined;
  return error.status === 412 ? "version_conflict" : error.code;
}

/** The ids with the rule at `index` swapped with its neighbour `by` places away. */
export function movedIds(ids: readonly string[], index: number, by: -1 | 1): string[] {
  const next = [...ids];
  const other = index + by;
  if (other < 0 || other >= next.length) return next;
  [next[index], next[other]] = [next[other]!, next[index]!];
  return next;
}

function namesOf(list: readonly { id: string; name: string }[]): Map<string, string> {
  return new Map(list.map((item) => [item.id, item.name]));
}

interface RuleRowProps {
  rule: Rule;
  index: number;
  count: number;
  names: SummaryNames;
  editorOpen: boolean;
  editingThis: boolean;
  editorDirty: boolean;
  moving: boolean;
  onEdit: () => void;
  onMove: (by: -1 | 1) => void;
}

function RuleRow({ rule, index, count, names, editorOpen, editingThis, editorDirty, moving, onEdit, onMove }: RuleRowProps) {
  const { t } = useTranslation();
  const client = useQueryClient();
  // Renewed after a success: the same switch asked for again, once the rule was switched back
  // elsewhere, must act again.
  const key = useRenewingKey();
  const [dryRunOpen, setDryRunOpen] = useState(false);
  const [journalOpen, setJournalOpen] = useState(false);
  const [confirmDelete, setConfirmDelete] = useState(false);
  const switcher = putRulesByRule.useMutation({ meta: { toastHandled: true } });
  const remove = deleteRulesByRule.useMutation({ meta: { toastHandled: true } });
  const draft = ruleToDraft(rule);
  const ifMatch = `"${rule.version}"`;

  const toggle = async () => {
    const body = switchedBody(rule);
    try {
      await switcher.mutateAsync({ id: rule.id, data: body, init: { headers: { "If-Match": ifMatch, "Idempotency-Key": key.keyFor(["switch", rule.id, body]) } } });
      key.renew();
    } catch (error) {
      toast.error(t(ruleErrorKey(codeOf(error))));
    }
    void client.invalidateQueries({ queryKey: listKey });
  };

  const deleteIt = async () => {
    setConfirmDelete(false);
    try {
      await remove.mutateAsync({ id: rule.id, init: { headers: { "If-Match": ifMatch, "Idempotency-Key": key.keyFor(["remove", rule.id]) } } });
      toast.success(t("rules.deleted"));
    } catch (error) {
      toast.error(t(ruleErrorKey(codeOf(error))));
    }
    void client.invalidateQueries({ queryKey: listKey });
  };

  return (
    <li data-rule={rule.id} className="grid gap-2 rounded-lg border p-3">
      <div className="flex flex-wrap items-center gap-2">
        <input
          type="checkbox"
          className="size-4 accent-primary"
          aria-label={t("rules.enabled", { name: rule.name })}
          checked={rule.enabled}
          disabled={switcher.isPending}
          onChange={() => void toggle()}
        />
        <span className="min-w-0 flex-1 font-medium break-words">
          {rule.name}
          {rule.stop_processing && (
            <span role="img" aria-label={t("rules.stopShort")} title={t("rules.stopShort")} className="ms-2 inline-flex align-middle text-destructive-text">
              <OctagonX aria-hidden className="size-4" />
            </span>
          )}
        </span>
        <Button type="button" variant="ghost" size="icon-sm" aria-label={t("rules.up", { name: rule.name })} disabled={index === 0 || moving} onClick={() => onMove(-1)}>
          <ArrowUp aria-hidden />
        </Button>
        <Button
          type="button"
          variant="ghost"
          size="icon-sm"
          aria-label={t("rules.down", { name: rule.name })}
          disabled={index === count - 1 || moving}
          onClick={() => onMove(1)}
        >
          <ArrowDown aria-hidden />
        </Button>
        <Button type="button" variant="outline" size="sm" disabled={editorOpen || !draft} onClick={onEdit}>
          {t("rules.edit")}
        </Button>
        <Button type="button" variant="outline" size="sm" aria-expanded={dryRunOpen} onClick={() => setDryRunOpen((open) => !open)}>
          {t("rules.dryRunButton")}
        </Button>
        <Button type="button" variant="outline" size="sm" aria-expanded={journalOpen} onClick={() => setJournalOpen((open) => !open)}>
          {t("rules.runs")}
        </Button>
        <Button
          type="button"
          variant={confirmDelete ? "destructive" : "outline"}
          size="sm"
          disabled={remove.isPending}
          onClick={() => (confirmDelete ? void deleteIt() : setConfirmDelete(true))}
        >
          {t(confirmDelete ? "rules.confirmDelete" : "rules.delete")}
        </Button>
      </div>
      <p className="text-sm text-muted-foreground" data-rule-summary>
        {draft ? ruleSummary(draft, t, names) : t("rules.complex")}
      </p>
      {dryRunOpen && <DryRunPanel rule={rule} unsaved={editingThis && editorDirty} />}
      {journalOpen && <JournalPanel rule={rule} />}
    </li>
  );
}

export function RulesPage() {
  const { t } = useTranslation();
  const client = useQueryClient();
  // Renewed after a success: the same order asked for again later (after it was changed
  // elsewhere) must act again, while a retry after a failure keeps its key.
  const orderKey = useRenewingKey();
  const query = getRules.useQuery<RulesAnswer>();
  const [editing, setEditing] = useState<Editing>({ kind: "none" });
  const [dirty, setDirty] = useState(false);
  const order = putRulesOrder.useMutation<RulesAnswer>({ meta: { toastHandled: true } });
  const items = useMemo(() => (Array.isArray(query.data?.items) ? query.data.items : []), [query.data]);

  const people = useUsersDirectory();
  const groups = useGroups();
  const uses = (type: string) => items.some((rule) => Array.isArray(rule.actions) && rule.actions.some((a: { type?: unknown }) => a?.type === type));
  const webhooks = useWebhookNames(uses("webhook"));
  const templates = useTemplateNames(uses("template"));
  const policies = usePolicyNames(uses("sla"));
  const names = useMemo<SummaryNames>(
    () => ({
      people: new Map(people.list.map((person) => [person.id, person.name])),
      groups: groups.names,
      webhooks: namesOf(webhooks),
      templates: namesOf(templates),
      policies: namesOf(policies),
    }),
    [people, groups.names, webhooks, templates, policies],
  );

  const close = useCallback(() => setEditing({ kind: "none" }), []);
  const move = async (index: number, by: -1 | 1) => {
    const ids = movedIds(
      items.map((rule) => rule.id),
      index,
      by,
    );
    try {
      const answer = await order.mutateAsync({ data: { ids }, init: { headers: { "Idempotency-Key": orderKey.keyFor(["order", ids]) } } });
      orderKey.renew();
      client.setQueryData(listKey, answer);
    } catch {
      void client.invalidateQueries({ queryKey: listKey });
      toast.error(t("rules.failed"));
    }
  };

  const editedRule = editing.kind === "rule" ? items.find((rule) => rule.id === editing.id) : undefined;

  return (
    <div className="mx-auto grid w-full max-w-4xl gap-4 p-6">
      <div className="grid gap-1">
        <h1 className="text-xl font-semibold">{t("rules.title")}</h1>
        <p className="text-sm text-muted-foreground">{t("rules.lead")}</p>
      </div>
      {editing.kind === "none" && (
        <div>
          <Button type="button" onClick={() => setEditing({ kind: "new" })}>
            {t("rules.add")}
          </Button>
        </div>
      )}
      {editing.kind === "new" && <RuleEditor onClose={close} onDirty={setDirty} />}
      {editedRule && <RuleEditor key={editedRule.id} rule={editedRule} onClose={close} onDirty={setDirty} />}
      {query.isPending && <p className="text-sm text-muted-foreground">{t("rules.loading")}</p>}
      {query.isError && <Alert tone="error">{t("rules.loadFailed")}</Alert>}
      {query.isSuccess && items.length === 0 && editing.kind === "none" && <p className="text-sm text-muted-foreground">{t("rules.empty")}</p>}
      {items.length > 0 && (
        <ol aria-label={t("rules.title")} className="grid gap-3">
          {items.map((rule, index) => (
            <RuleRow
              key={rule.id}
              rule={rule}
              index={index}
              count={items.length}
              names={names}
              editorOpen={editing.kind !== "none"}
              editingThis={editing.kind === "rule" && editing.id === rule.id}
              editorDirty={dirty}
              moving={order.isPending}
              onEdit={() => setEditing({ kind: "rule", id: rule.id })}
              onMove={(by) => void move(index, by)}
            />
          ))}
        </ol>
      )}
    </div>
  );
}
