// The two panels under a rule: the dry run on stored messages and the journal of past runs.

import { Link } from "@tanstack/react-router";
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { ApiError, getRulesByRuleRuns, getTenantSettings, postRulesByRuleDryRun } from "@/public";
import { Alert, Button, Select } from "@/ui";
import { actionKinds } from "./model";
import { formatMatchTime, hasHeaderTest, outcomeKey, usableTimeZone, type ActionOutcome, type Rule } from "./rule-draft";

export interface DryRunMatch {
  message_id: string;
  ticket_id: string;
  ticket_number: number;
  subject: string;
  from: string | null;
  at: string;
  actions: ActionOutcome[];
}

export interface DryRunResult {
  examined: number;
  unreadable: number;
  matches: DryRunMatch[];
}

export interface JournalRun {
  id: string;
  at: string;
  dry_run: boolean;
  ticket_id: string | null;
  actions: ActionOutcome[];
}

export const matchesPerPage = 50;
const limits = ["200", "500", "1000"] as const;

function Outcomes({ actions, dryRun }: { actions: readonly ActionOutcome[]; dryRun: boolean }) {
  const { t } = useTranslation();
  return (
    <ul className="grid gap-0.5 ps-4 text-sm">
      {actions.map((action, index) => {
        const outcome = outcomeKey(action, dryRun);
        return (
          <li key={index}>
            {(actionKinds as readonly string[]).includes(action.type) ? t(`rules.actions.${action.type}`) : action.type}:{" "}
            <span className={outcome.failed ? "text-destructive-text" : undefined}>{t(outcome.key)}</span>
          </li>
        );
      })}
    </ul>
  );
}

function browserZone(): string {
  return new Intl.DateTimeFormat().resolvedOptions().timeZone;
}

export function DryRunPanel({ rule, unsaved }: { rule: Rule; unsaved: boolean }) {
  const { t, i18n } = useTranslation();
  const [limit, setLimit] = useState<string>("200");
  const [page, setPage] = useState(0);
  const run = postRulesByRuleDryRun.useMutation<DryRunResult>({ meta: { toastHandled: true }, retry: false });
  const settings = getTenantSettings.useQuery<{ timezone?: unknown }>({ retry: false, meta: { toastHandled: true }, enabled: !unsaved });

  if (unsaved) {
    return (
      <section aria-label={t("rules.dryRunTitle")} className="rounded-md border p-3 text-sm">
        {t("rules.dryRunUnsaved")}
      </section>
    );
  }

  const zone = settings.data?.timezone;
  const zoneUsable = usableTimeZone(zone);
  const result = run.data;
  const matches = Array.isArray(result?.matches) ? result.matches : [];
  const pages = Math.max(1, Math.ceil(matches.length / matchesPerPage));
  const shown = matches.slice(page * matchesPerPage, (page + 1) * matchesPerPage);
  const start = () => {
    setPage(0);
    run.mutate({ id: rule.id, data: { limit: Number(limit) } });
  };
  const failure = run.error instanceof ApiError && run.error.status === 404 ? "rules.dryRunDeleted" : "rules.dryRunError";
  const time = (at: string) => (zoneUsable ? (formatMatchTime(at, zone, i18n.language) ?? t("rules.dateUnavailable")) : t("rules.dateUnavailable"));

  return (
    <section aria-labelledby={`dry-run-${rule.id}`} className="grid gap-2 rounded-md border p-3 text-sm">
      <h3 id={`dry-run-${rule.id}`} className="font-medium">
        {t("rules.dryRunTitle")}
      </h3>
      <p className="text-muted-foreground">{t(result ? "rules.dryRunExplanation" : "rules.dryRunExplanationBefore")}</p>
      {hasHeaderTest(rule.conditions) && <Alert tone="info">{t("rules.headerWarning")}</Alert>}
      <div className="flex flex-wrap items-center gap-2">
        <Select
          className="w-32"
          aria-label={t("rules.dryRunLimit")}
          options={limits.map((value) => ({ value, label: value }))}
          value={limit}
          onValueChange={setLimit}
        />
        <Button type="button" size="sm" disabled={run.isPending} onClick={start}>
          {t("rules.dryRunStart")}
        </Button>
      </div>
      {run.isPending && <p role="status">{t("rules.dryRunLoading")}</p>}
      {run.isError && <Alert tone="error">{t(failure)}</Alert>}
      {settings.isPending && <p className="text-muted-foreground">{t("rules.timezoneLoading")}</p>}
      {!settings.isPending && !zoneUsable && (
        <Alert tone="error">
          {t("rules.timezoneError")}
          {settings.isError && (
            <Button type="button" variant="link" size="sm" onClick={() => void settings.refetch()}>
              {t("rules.timezoneRetry")}
            </Button>
          )}
        </Alert>
      )}
      {zoneUsable && zone !== browserZone() && <p className="text-muted-foreground">{t("rules.resultTimezone", { timezone: zone })}</p>}
      {result && !run.isPending && (
        <div className="grid gap-2" data-dry-run-result>
          <p>
            {t("rules.dryRunSummary", { examined: result.examined, matched: matches.length })}
            {result.unreadable > 0 && <> · {t("rules.dryRunUnreadable", { count: result.unreadable })}</>}
          </p>
          {result.examined === 0 && <p>{t("rules.dryRunEmpty")}</p>}
          {shown.length > 0 && (
            <ul className="grid gap-2" data-dry-run-matches>
              {shown.map((match) => (
                <li key={match.message_id} data-match={match.message_id}>
                  <Link to="/" search={{ view: "all", ticket: match.ticket_id }} className="text-primary underline-offset-4 hover:underline">
                    #{match.ticket_number}
                  </Link>
                  {" · "}
                  {match.subject}
                  {" · "}
                  {match.from ?? "—"}
                  {" · "}
                  {time(match.at)}
                  <Outcomes actions={Array.isArray(match.actions) ? match.actions : []} dryRun />
                </li>
              ))}
            </ul>
          )}
          {matches.length > matchesPerPage && (
            <div className="flex items-center gap-2">
              <Button type="button" variant="outline" size="sm" disabled={page === 0} onClick={() => setPage(page - 1)}>
                {t("rules.previousPage")}
              </Button>
              <span>{t("rules.resultPage", { page: page + 1, total: pages })}</span>
              <Button type="button" variant="outline" size="sm" disabled={page >= pages - 1} onClick={() => setPage(page + 1)}>
                {t("rules.nextPage")}
              </Button>
            </div>
          )}
        </div>
      )}
    </section>
  );
}

export function JournalPanel({ rule }: { rule: Rule }) {
  const { t, i18n } = useTranslation();
  const [dryRuns, setDryRuns] = useState(false);
  const query = getRulesByRuleRuns.useQuery<{ items?: readonly JournalRun[] }>(rule.id, { limit: 20, dry_run: dryRuns });
  const items = Array.isArray(query.data?.items) ? query.data.items : [];
  return (
    <section aria-labelledby={`journal-${rule.id}`} className="grid gap-2 rounded-md border p-3 text-sm">
      <h3 id={`journal-${rule.id}`} className="font-medium">
        {t("rules.runs")}
      </h3>
      <label className="flex items-center gap-2">
        <input type="checkbox" className="size-4 accent-primary" checked={dryRuns} onChange={(event) => setDryRuns(event.target.checked)} />
        {t("rules.dryRuns")}
      </label>
      {query.isPending && <p>{t("rules.runsLoading")}</p>}
      {query.isError && <Alert tone="error">{t("rules.runsFailed")}</Alert>}
      {query.isSuccess && items.length === 0 && <p>{t("rules.runsEmpty")}</p>}
      {items.length > 0 && (
        <ul className="grid gap-2" data-journal>
          {items.map((run) => (
            <li key={run.id} data-run={run.id}>
              {run.dry_run && (
                <>
                  <strong>{t("rules.dryRunLabel")}</strong>
                  {" · "}
                </>
              )}
              {new Date(run.at).toLocaleString(i18n.language)}
              {run.ticket_id && (
                <>
                  {" · "}
                  <Link to="/" search={{ view: "all", ticket: run.ticket_id }} className="text-primary underline-offset-4 hover:underline">
                    {t("rules.openTicket")}
                  </Link>
                </>
              )}
              <Outcomes actions={Array.isArray(run.actions) ? run.actions : []} dryRun={run.dry_run} />
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}
