// The default templates per company, sending mailbox and ticket group.

import { useQueryClient } from "@tanstack/react-query";
import { useMemo, useState } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "@/app-shell";
import { getMailAccounts, getTicketGroups, putReplyTemplateDefaults, useIdempotencyKey } from "@/public";
import { Alert, Button, Select, Spinner } from "@/ui";
import { assignmentBody, currentDefault, refreshReplyTemplates, templateErrorKey, type DefaultScope, type ReplyTemplate, type TemplateDefault } from "./model";

/** The select's value of the first entry ("No template" or "Use the next level"). */
const OWN_NONE = "*none";

interface Row {
  scope: DefaultScope;
  targetId: string | null;
  name: string;
  scopeText: string;
}

function listOf<T>(data: unknown, member: string): T[] {
  const rows = data && typeof data === "object" ? (data as Record<string, unknown>)[member] : undefined;
  return Array.isArray(rows) ? (rows as T[]) : [];
}

export interface TemplateDefaultsProps {
  templates: readonly ReplyTemplate[];
  defaults: readonly TemplateDefault[];
}

export function TemplateDefaults({ templates, defaults }: TemplateDefaultsProps) {
  const { t } = useTranslation();
  const client = useQueryClient();
  const mailboxes = getMailAccounts.useQuery<unknown>({ meta: { toastHandled: true } });
  const groups = getTicketGroups.useQuery<unknown>({ meta: { toastHandled: true } });
  const assign = putReplyTemplateDefaults.useMutation({ meta: { toastHandled: true } });
  const keyFor = useIdempotencyKey();
  const [running, setRunning] = useState<string | null>(null);
  const [failure, setFailure] = useState<unknown>(null);

  const rows = useMemo<Row[]>(
    () => [
      { scope: "global", targetId: null, name: t("templates.global"), scopeText: t("templates.scope.global") },
      ...listOf<{ id: string; address: string }>(mailboxes.data, "mail_accounts").map((mailbox) => ({
        scope: "mailbox" as const,
        targetId: mailbox.id,
        name: mailbox.address,
        scopeText: t("templates.scope.mailbox"),
      })),
      ...listOf<{ id: string; name: string }>(groups.data, "groups").map((group) => ({
        scope: "group" as const,
        targetId: group.id,
        name: group.name,
        scopeText: t("templates.scope.group"),
      })),
    ],
    [mailboxes.data, groups.data, t],
  );
  const templateOptions = useMemo(() => templates.map((template) => ({ value: template.id, label: template.name })), [templates]);
  const noneOption = useMemo(() => ({ value: OWN_NONE, label: t("templates.none") }), [t]);
  const inheritOption = useMemo(() => ({ value: OWN_NONE, label: t("templates.inherit") }), [t]);

  const choose = async (row: Row, value: string) => {
    const body = assignmentBody(defaults, row.scope, row.targetId, value === OWN_NONE ? null : value);
    setRunning(`${row.scope}:${row.targetId ?? ""}`);
    setFailure(null);
    try {
      await assign.mutateAsync({ data: body, init: { headers: { "Idempotency-Key": keyFor(body) } } });
      await refreshReplyTemplates(client);
      toast.success(t("templates.defaultsSaved"));
    } catch (error) {
      setFailure(error);
    } finally {
      setRunning(null);
    }
  };

  const listsFailed = mailboxes.isError || groups.isError;

  return (
    <section aria-labelledby="template-defaults-title" className="grid gap-3" data-template-defaults>
      <h2 id="template-defaults-title" className="text-lg font-semibold">
        {t("templates.defaults")}
      </h2>
      <p className="text-sm text-muted-foreground">{t("templates.priority")}</p>
      {failure !== null && (
        <Alert tone="error">
          {t(templateErrorKey(failure))}{" "}
          <Button
            type="button"
            variant="link"
            size="sm"
            className="h-auto px-0"
            onClick={() => {
              setFailure(null);
              void refreshReplyTemplates(client);
            }}
          >
            {t("common.retry")}
          </Button>
        </Alert>
      )}
      {listsFailed && (
        <Alert tone="error">
          {t("templates.error.failed")}{" "}
          <Button
            type="button"
            variant="link"
            size="sm"
            className="h-auto px-0"
            onClick={() => {
              if (mailboxes.isError) void mailboxes.refetch();
              if (groups.isError) void groups.refetch();
            }}
          >
            {t("common.retry")}
          </Button>
        </Alert>
      )}
      {(mailboxes.isPending || groups.isPending) && <Spinner />}
      <ul className="grid gap-2">
        {rows.map((row) => {
          const id = `${row.scope}:${row.targetId ?? ""}`;
          const current = currentDefault(defaults, row.scope, row.targetId)?.template_id;
          const value = current && templates.some((template) => template.id === current) ? current : OWN_NONE;
          return (
            <li key={id} data-default-row={id} className="flex flex-wrap items-center gap-3 rounded-md border px-3 py-2">
              <div className="grid min-w-0 flex-1">
                <span className="truncate font-medium">{row.name}</span>
                <span className="text-xs text-muted-foreground">{row.scopeText}</span>
              </div>
              <Select
                aria-label={t("templates.defaultFor", { name: row.name })}
                className="w-64 max-w-full"
                options={[row.scope === "global" ? noneOption : inheritOption, ...templateOptions]}
                value={value}
                disabled={running !== null}
                onValueChange={(next) => void choose(row, next)}
              />
              {running === id && <Spinner />}
            </li>
          );
        })}
      </ul>
    </section>
  );
}
