// The report of a finished analysis: overview cards, the sections with norms, sources and quotes.

import type { ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { cn } from "@/ui";
import { Badge } from "./badges";
import { customerLine, sourceDescription } from "./pdf-blocks";
import {
  assessmentTones,
  countSources,
  formatCheckDate,
  levelTones,
  nonBlank,
  regionName,
  safeNormUrl,
  suspicionTones,
  verdictTones,
  type Analysis,
  type Norm,
  type Report,
  type Source,
} from "./model";

type T = (key: string, values?: Record<string, unknown>) => string;

function label(t: T, prefix: string, value: string | undefined): string {
  if (!value) return "";
  const key = `legalCheck.${prefix}.${value}`;
  const text = t(key);
  return text === key ? value : text;
}

function Section({ title, children }: { title: string; children: ReactNode }) {
  return (
    <section className="space-y-2">
      <h3 className="text-base font-semibold">{title}</h3>
      {children}
    </section>
  );
}

function Chips({ refs, sources }: { refs: readonly string[] | undefined; sources: readonly Source[] }) {
  const { t, i18n } = useTranslation();
  const list = nonBlank(refs ?? []);
  if (!list.length) return null;
  return (
    <span className="inline-flex flex-wrap gap-1">
      {list.map((ref, index) => {
        const source = sources.find((entry) => entry.label === ref);
        const title = source ? sourceDescription(source, t, i18n.language) : ref;
        return (
          <span
            key={`${ref}-${index}`}
            title={title}
            data-comment={source?.kind === "comment" ? "" : undefined}
            className={cn(
              "inline-block w-12 truncate rounded border px-1 text-center font-mono text-xs",
              source?.kind === "comment" && "border-amber-400 bg-amber-50 text-amber-900 dark:bg-amber-950 dark:text-amber-200",
            )}
          >
            {ref}
          </span>
        );
      })}
    </span>
  );
}

function Norms({ norms }: { norms: readonly Norm[] | undefined }) {
  const { t } = useTranslation();
  if (!norms?.length) return null;
  return (
    <ul className="space-y-1 text-sm">
      {norms.map((norm, index) => {
        const url = safeNormUrl(norm.url);
        return (
          <li key={index} className="flex flex-wrap items-baseline gap-x-2">
            {url ? (
              <a href={url} target="_blank" rel="noopener noreferrer" className="font-medium text-primary underline">
                {norm.citation}
              </a>
            ) : (
              <span className="font-medium">{norm.citation}</span>
            )}
            {norm.verified ? (
              <Badge tone="green">{t("legalCheck.norm.verified")}</Badge>
            ) : (
              <Badge tone="amber">{t(norm.url ? "legalCheck.norm.unverified" : "legalCheck.norm.noLink")}</Badge>
            )}
            {norm.version && <span className="text-muted-foreground">{norm.version}</span>}
            {norm.explanation && <span className="w-full text-muted-foreground">{norm.explanation}</span>}
          </li>
        );
      })}
    </ul>
  );
}

function Card({ children, className }: { children: ReactNode; className?: string }) {
  return <div className={cn("space-y-1 rounded-md border p-3", className)}>{children}</div>;
}

export function ReportView({ analysis, report }: { analysis: Analysis; report: Report }) {
  const { t, i18n } = useTranslation();
  const language = i18n.language;
  const sources = analysis.sources ?? [];
  const party = (value: string | undefined) => label(t, "party", value);
  const level = (value: string | undefined) =>
    value ? <Badge tone={levelTones[value] ?? "grey"}>{label(t, "riskLevel", value)}</Badge> : <span>—</span>;
  const counts = countSources(sources);
  const omitted = typeof analysis.omitted === "number" ? analysis.omitted : 0;
  const details: [string, string][] = [
    [t("legalCheck.customer"), customerLine(report, t, language)],
    [t("legalCheck.lawBasis"), report.law?.basis ?? ""],
    [t("legalCheck.jurisdiction"), report.law?.jurisdiction ?? ""],
    [t("legalCheck.international"), report.law?.international ?? ""],
  ];
  const positions = report.positions ?? {};
  const list = (items: readonly string[] | undefined) => {
    const entries = nonBlank(items ?? []);
    return entries.length ? <ul className="list-disc space-y-1 ps-5 text-sm">{entries.map((entry, i) => <li key={i}>{entry}</li>)}</ul> : null;
  };

  return (
    <div className="space-y-6" data-testid="legal-report">
      <div className="grid grid-cols-2 gap-2 md:grid-cols-5">
        <Card><div className="text-xs text-muted-foreground">{t("legalCheck.risk")}</div>{level(report.risk)}</Card>
        <Card><div className="text-xs text-muted-foreground">{t("legalCheck.legalRisk")}</div>{level(report.legal_risk)}</Card>
        <Card><div className="text-xs text-muted-foreground">{t("legalCheck.financialRisk")}</div>{level(report.financial_risk)}</Card>
        <Card>
          <div className="text-xs text-muted-foreground">{t("legalCheck.law")}</div>
          <div className="text-sm font-medium">{regionName(report.law?.country, language) ?? t("legalCheck.lawUnknown")}</div>
        </Card>
        <Card>
          <div className="text-xs text-muted-foreground">{t("legalCheck.analysed")}</div>
          <div className="text-sm font-medium">{t("legalCheck.analysedCount", counts)}</div>
          {omitted > 0 && <div className="text-xs text-muted-foreground">{t("legalCheck.omitted", { count: omitted })}</div>}
        </Card>
      </div>

      {report.summary && <p className="text-sm whitespace-pre-wrap">{report.summary}</p>}
      <dl className="grid grid-cols-[auto_1fr] gap-x-4 gap-y-1 text-sm">
        {details.filter(([, value]) => value.trim() !== "").map(([name, value]) => (
          <div key={name} className="contents"><dt className="font-medium">{name}</dt><dd>{value}</dd></div>
        ))}
      </dl>

      {!!report.issues?.length && (
        <Section title={t("legalCheck.issues")}>
          {report.issues.map((issue, index) => (
            <Card key={index}>
              <div className="flex flex-wrap items-center gap-2">
                <h4 className="font-medium">{issue.title}</h4>
                {issue.assessment && <Badge tone={assessmentTones[issue.assessment] ?? "grey"}>{label(t, "assessment", issue.assessment)}</Badge>}
              </div>
              {issue.reasoning && <p className="text-sm whitespace-pre-wrap">{issue.reasoning}</p>}
              {issue.uncertainty?.trim() && <p className="text-sm"><span className="font-medium">{t("legalCheck.issueUncertainty")}: </span>{issue.uncertainty}</p>}
              <Norms norms={issue.norms} />
              <Chips refs={issue.refs} sources={sources} />
            </Card>
          ))}
        </Section>
      )}

      <Section title={t("legalCheck.criminal")}>
        {!report.criminal?.length ? (
          <p className="text-sm">{t("legalCheck.criminalNone")}</p>
        ) : (
          <>
            <p className="text-sm text-muted-foreground">{t("legalCheck.criminalHint")}</p>
            {report.criminal.map((sign, index) => (
              <Card key={index}>
                <div className="flex flex-wrap items-center gap-2">
                  <h4 className="font-medium">{`${party(sign.party)}: ${sign.offence ?? ""}`}</h4>
                  {sign.suspicion && <Badge tone={suspicionTones[sign.suspicion] ?? "grey"}>{label(t, "suspicion", sign.suspicion)}</Badge>}
                </div>
                {sign.reasoning && <p className="text-sm whitespace-pre-wrap">{sign.reasoning}</p>}
                <Norms norms={sign.norms} />
                <Chips refs={sign.refs} sources={sources} />
              </Card>
            ))}
          </>
        )}
      </Section>

      {nonBlank([positions.company, positions.customer]).length > 0 && (
        <Section title={t("legalCheck.positions")}>
          {positions.company?.trim() && <Card><h4 className="font-medium">{t("legalCheck.positionCompany")}</h4><p className="text-sm">{positions.company}</p></Card>}
          {positions.customer?.trim() && <Card><h4 className="font-medium">{t("legalCheck.positionCustomer")}</h4><p className="text-sm">{positions.customer}</p></Card>}
        </Section>
      )}

      {!!report.chronology?.length && (
        <Section title={t("legalCheck.chronology")}>
          <ol className="space-y-1 text-sm">
            {report.chronology.map((entry, index) => (
              <li key={index}>
                <span className="text-muted-foreground">{`${formatCheckDate(entry.at, language) || t("legalCheck.undated")} · ${party(entry.party)}`}</span>{" "}
                {entry.event} <Chips refs={entry.refs} sources={sources} />
              </li>
            ))}
          </ol>
        </Section>
      )}

      {!!report.statements?.length && (
        <Section title={t("legalCheck.statements")}>
          {report.statements.map((entry, index) => (
            <Card key={index}>
              <div className="flex flex-wrap items-center gap-2 text-sm">
                <span className="font-medium">{`${party(entry.party)} · ${label(t, "statementKind", entry.kind)}`}</span>
                {entry.verdict && <Badge tone={verdictTones[entry.verdict] ?? "grey"}>{label(t, "verdict", entry.verdict)}</Badge>}
                <Chips refs={entry.refs} sources={sources} />
              </div>
              <p className="text-sm">{entry.text}</p>
              {entry.quote?.original && (
                <blockquote className="border-s-2 ps-2 text-sm italic">
                  «{entry.quote.original}»
                  {entry.quote.translation && <div className="text-xs not-italic text-muted-foreground">{entry.quote.translation}</div>}
                </blockquote>
              )}
            </Card>
          ))}
        </Section>
      )}

      {!!report.contradictions?.length && (
        <Section title={t("legalCheck.contradictions")}>
          <ul className="list-disc space-y-1 ps-5 text-sm">
            {report.contradictions.map((entry, index) => <li key={index}>{entry.description} <Chips refs={entry.refs} sources={sources} /></li>)}
          </ul>
        </Section>
      )}

      {!!report.deadlines?.length && (
        <Section title={t("legalCheck.deadlines")}>
          <ul className="space-y-1 text-sm">
            {report.deadlines.map((entry, index) => (
              <li key={index} className={cn(entry.status === "missed" && "text-red-700 dark:text-red-300")}>
                <span className="font-medium">{label(t, "deadlineKind", entry.kind)}</span>{`: ${entry.description ?? ""}`}
                {entry.due && ` — ${formatCheckDate(entry.due, language)}`}
                {entry.status && ` (${label(t, "deadlineStatus", entry.status)})`} <Chips refs={entry.refs} sources={sources} />
              </li>
            ))}
          </ul>
        </Section>
      )}

      {report.financial?.trim() && <Section title={t("legalCheck.financial")}><p className="text-sm whitespace-pre-wrap">{report.financial}</p></Section>}
      {!!report.risks?.length && (
        <Section title={t("legalCheck.risks")}>
          <ul className="list-disc space-y-1 ps-5 text-sm">
            {report.risks.map((entry, index) => (
              <li key={index}>{`${label(t, "riskKind", entry.kind)} · ${label(t, "riskLevel", entry.level)}: ${entry.description ?? ""}`}</li>
            ))}
          </ul>
        </Section>
      )}
      {nonBlank(report.next_steps ?? []).length > 0 && <Section title={t("legalCheck.nextSteps")}>{list(report.next_steps)}</Section>}
      {nonBlank(report.missing_evidence ?? []).length > 0 && <Section title={t("legalCheck.missingEvidence")}>{list(report.missing_evidence)}</Section>}
      {report.uncertainty?.trim() && <Section title={t("legalCheck.uncertainty")}><p className="text-sm whitespace-pre-wrap">{report.uncertainty}</p></Section>}
      {report.conclusion?.trim() && <Section title={t("legalCheck.conclusion")}><p className="text-sm whitespace-pre-wrap">{report.conclusion}</p></Section>}
    </div>
  );
}
