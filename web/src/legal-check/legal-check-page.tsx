// The Arbiscan screen: the start form and the history on the side, the open analysis in the main column.

import { Loader2 } from "lucide-react";
import { useEffect, useMemo, useRef, useState, type FormEvent } from "react";
import { useTranslation } from "react-i18next";
import { agentLanguage, aiLanguages, languageName } from "@/ai";
import {
  arbiscanErrorKey,
  toast,
  useArbiscanAnalysis,
  useArbiscanList,
  useStartArbiscan,
  useUsersDirectory,
  type ArbiscanStart,
} from "@/app-shell";
import { Alert, Button, cn, Field, Input, Select, Spinner, type SelectOption } from "@/ui";
import { Badge } from "./badges";
import { failureKey, formatCheckDate, regionList, regionName, riskLevels, stateBadge, type Analysis, type LegalCheckSearch, type ListEntry } from "./model";
import { ReportView } from "./report-view";

export interface LegalCheckPageProps {
  search: LegalCheckSearch;
  onChange: (next: LegalCheckSearch) => void;
}

export const searchDelayMs = 300;
const maxComment = 10_000;
const auto = "auto";
const any = "any";
const copiedForMs = 2_000;

function useCountryOptions(first: SelectOption) {
  const { i18n } = useTranslation();
  return useMemo(() => [first, ...regionList(i18n.language).map(({ code, name }) => ({ value: code, label: name }))], [first, i18n.language]);
}

/** The report languages: the agent language first, then the AI languages without repeats. */
export function reportLanguages(uiLanguage: string): string[] {
  const own = agentLanguage(uiLanguage);
  return [own, ...aiLanguages.filter((code) => code !== own)];
}

function StartForm({ email, onStarted }: { email: string; onStarted: (analysis: Analysis) => void }) {
  const { t, i18n } = useTranslation();
  const [address, setAddress] = useState(email);
  const [comment, setComment] = useState("");
  const [language, setLanguage] = useState(() => agentLanguage(i18n.language));
  const [country, setCountry] = useState(auto);
  const [deal, setDeal] = useState(auto);
  const start = useStartArbiscan((analysis) => {
    setComment("");
    onStarted(analysis as Analysis);
  });
  const autoOption = useMemo(() => ({ value: auto, label: t("legalCheck.countryAuto") }), [t]);
  const countries = useCountryOptions(autoOption);
  const languages = useMemo(
    () => reportLanguages(i18n.language).map((code) => ({ value: code, label: languageName(code, i18n.language) })),
    [i18n.language],
  );
  const deals = useMemo(
    () => [
      { value: auto, label: t("legalCheck.dealAuto") },
      { value: "b2c", label: t("legalCheck.deal.b2c") },
      { value: "b2b", label: t("legalCheck.deal.b2b") },
    ],
    [t],
  );
  const submit = (event: FormEvent) => {
    event.preventDefault();
    const body: ArbiscanStart = { email: address, language, comment };
    if (country !== auto) body.country = country;
    if (deal !== auto) body.deal_type = deal;
    start.mutate(body);
  };
  return (
    <form onSubmit={submit} className="space-y-3" aria-labelledby="legal-check-new">
      <h2 id="legal-check-new" className="text-base font-semibold">{t("legalCheck.newAnalysis")}</h2>
      <Field label={t("legalCheck.email")}>
        <Input type="email" required value={address} onChange={(event) => setAddress(event.target.value)} />
      </Field>
      <Field label={t("legalCheck.comment")} description={t("legalCheck.commentHint")}>
        <textarea
          rows={3}
          value={comment}
          onChange={(event) => setComment(Array.from(event.target.value).slice(0, maxComment).join(""))}
          className="w-full rounded-md border bg-background px-3 py-2 text-sm focus-visible:outline-2 focus-visible:outline-ring"
        />
      </Field>
      <Field label={t("legalCheck.language")}>
        <Select options={languages} value={language} onValueChange={setLanguage} />
      </Field>
      <Field label={t("legalCheck.lawChoice")}>
        <Select options={countries} value={country} onValueChange={setCountry} />
      </Field>
      <Field label={t("legalCheck.dealChoice")}>
        <Select options={deals} value={deal} onValueChange={setDeal} />
      </Field>
      <p className="text-xs text-muted-foreground">{t("legalCheck.sent")}</p>
      {start.isError && <Alert tone="error">{t(arbiscanErrorKey(start.error))}</Alert>}
      <Button type="submit" disabled={start.isPending}>
        {start.isPending && <Loader2 className="size-4 animate-spin" aria-hidden />}
        {t("legalCheck.start")}
      </Button>
    </form>
  );
}

function HistoryFilters({ search, onChange }: LegalCheckPageProps) {
  const { t } = useTranslation();
  const users = useUsersDirectory();
  const [text, setText] = useState(search.q ?? "");
  const latest = useRef({ search, onChange });
  useEffect(() => {
    latest.current = { search, onChange };
  });
  useEffect(() => {
    const timer = window.setTimeout(() => {
      const trimmed = text.trim();
      const { search: current, onChange: change } = latest.current;
      if ((current.q ?? "") !== trimmed) change({ ...current, q: trimmed === "" ? undefined : trimmed });
    }, searchDelayMs);
    return () => window.clearTimeout(timer);
  }, [text]);
  const anyCountry = useMemo(() => ({ value: any, label: t("legalCheck.anyCountry") }), [t]);
  const countries = useCountryOptions(anyCountry);
  const people = useMemo(
    () => [{ value: any, label: t("legalCheck.anyone") }, ...users.list.map((user) => ({ value: user.id, label: user.name }))],
    [t, users.list],
  );
  const risks = useMemo(
    () => [{ value: any, label: t("legalCheck.anyRisk") }, ...[...riskLevels].reverse().map((level) => ({ value: level, label: t(`legalCheck.riskLevel.${level}`) }))],
    [t],
  );
  const set = (key: keyof LegalCheckSearch, value: string) => onChange({ ...search, [key]: value === any || value === "" ? undefined : value });
  return (
    <div className="space-y-2">
      <Field label={t("legalCheck.search")}>
        <Input type="search" value={text} onChange={(event) => setText(event.target.value)} />
      </Field>
      <div className="grid grid-cols-2 gap-2">
        <Field label={t("legalCheck.from")}>
          <Input type="date" value={search.from ?? ""} onChange={(event) => set("from", event.target.value)} />
        </Field>
        <Field label={t("legalCheck.until")}>
          <Input type="date" value={search.until ?? ""} onChange={(event) => set("until", event.target.value)} />
        </Field>
      </div>
      <Field label={t("legalCheck.by")}>
        <Select size="sm" options={people} value={search.requested_by ?? any} onValueChange={(value) => set("requested_by", value)} />
      </Field>
      <div className="grid grid-cols-2 gap-2">
        <Field label={t("legalCheck.risk")}>
          <Select size="sm" options={risks} value={search.risk ?? any} onValueChange={(value) => set("risk", value)} />
        </Field>
        <Field label={t("legalCheck.law")}>
          <Select size="sm" options={countries} value={search.country ?? any} onValueChange={(value) => set("country", value)} />
        </Field>
      </div>
    </div>
  );
}

function History({ search, onChange }: LegalCheckPageProps) {
  const { t, i18n } = useTranslation();
  const users = useUsersDirectory();
  const list = useArbiscanList({
    q: search.q, from: search.from, until: search.until, requested_by: search.requested_by, country: search.country, risk: search.risk,
  });
  const entries = (list.data?.pages.flatMap((page) => page.items ?? []) ?? []) as ListEntry[];
  return (
    <section aria-labelledby="legal-check-history" className="space-y-3">
      <h2 id="legal-check-history" className="text-base font-semibold">{t("legalCheck.history")}</h2>
      <HistoryFilters search={search} onChange={onChange} />
      {list.isPending ? (
        <p className="text-sm text-muted-foreground">{t("legalCheck.loading")}</p>
      ) : list.isError ? (
        <Alert tone="error">{t("legalCheck.error.load")}</Alert>
      ) : entries.length === 0 ? (
        <p className="text-sm text-muted-foreground">{t("legalCheck.historyEmpty")}</p>
      ) : (
        <ul className="space-y-1">
          {entries.map((entry) => {
            const badge = stateBadge(entry);
            const law = entry.law_country ?? entry.country;
            const open = entry.id === search.check;
            const orders = Array.isArray(entry.order_numbers) ? entry.order_numbers : [];
            return (
              <li key={entry.id}>
                <button
                  type="button"
                  aria-current={open ? "true" : undefined}
                  onClick={() => onChange({ ...search, check: entry.id })}
                  className={cn(
                    "w-full space-y-0.5 rounded-md border px-2 py-1.5 text-start text-sm hover:bg-muted focus-visible:outline-2 focus-visible:outline-ring",
                    open && "border-primary bg-muted",
                  )}
                >
                  <span className="flex items-center justify-between gap-2">
                    <span className="truncate font-medium">{entry.customer_name || entry.email}</span>
                    <Badge tone={badge.tone}>
                      {badge.spinner && <Spinner className="size-3" />}
                      {t(badge.key)}
                    </Badge>
                  </span>
                  {entry.customer_name && <span className="block truncate text-xs text-muted-foreground">{entry.email}</span>}
                  <span className="block text-xs text-muted-foreground">
                    {[
                      formatCheckDate(entry.requested_at, i18n.language),
                      users.byId.get(entry.requested_by ?? "")?.name ?? "",
                      law ? (regionName(law, i18n.language) ?? t("legalCheck.lawUnknown")) : "",
                    ].filter((part) => part !== "").join(" · ")}
                  </span>
                  {orders.length > 0 && (
                    <span className="block text-xs text-muted-foreground">{t("legalCheck.orders", { numbers: orders.join(", ") })}</span>
                  )}
                </button>
              </li>
            );
          })}
        </ul>
      )}
      {list.hasNextPage && (
        <Button variant="outline" size="sm" disabled={list.isFetchingNextPage} onClick={() => void list.fetchNextPage()}>
          {t("legalCheck.more")}
        </Button>
      )}
    </section>
  );
}

function ReplyDraft({ text }: { text: string }) {
  const { t } = useTranslation();
  const [copied, setCopied] = useState(false);
  useEffect(() => {
    if (!copied) return;
    const timer = window.setTimeout(() => setCopied(false), copiedForMs);
    return () => window.clearTimeout(timer);
  }, [copied]);
  const copy = async () => {
    try {
      if (!navigator.clipboard) throw new Error("no clipboard");
      await navigator.clipboard.writeText(text);
      setCopied(true);
    } catch {
      toast.error(t("legalCheck.copyFailed"));
    }
  };
  return (
    <section className="space-y-2 rounded-md border p-3" aria-labelledby="legal-check-reply">
      <div className="flex items-center justify-between gap-2">
        <h3 id="legal-check-reply" className="text-base font-semibold">{t("legalCheck.replyDraft")}</h3>
        <Button size="sm" variant="outline" onClick={() => void copy()}>{copied ? t("legalCheck.copied") : t("legalCheck.copy")}</Button>
      </div>
      <p className="text-xs text-muted-foreground">{t("legalCheck.replyHint")}</p>
      <p className="text-sm whitespace-pre-wrap">{text}</p>
    </section>
  );
}

function OpenAnalysis({ id, onStarted }: { id: string; onStarted: (analysis: Analysis) => void }) {
  const { t, i18n } = useTranslation();
  const users = useUsersDirectory();
  const query = useArbiscanAnalysis(id);
  const again = useStartArbiscan((analysis) => onStarted(analysis as Analysis));
  const [making, setMaking] = useState(false);
  if (query.isPending) return <p className="text-sm text-muted-foreground">{t("legalCheck.loading")}</p>;
  if (query.isError || !query.data) return <Alert tone="error">{t("legalCheck.error.load")}</Alert>;
  const analysis = query.data as Analysis;
  const language = i18n.language;
  const report = analysis.report;
  const ready = analysis.status === "ready" && report !== undefined && report !== null;
  const by = users.byId.get(analysis.requested_by ?? "")?.name ?? "";
  const meta = [
    regionName(analysis.country, language) ?? (analysis.country ? analysis.country : t("legalCheck.countryAuto")),
    analysis.deal_type === "b2c" || analysis.deal_type === "b2b" ? t(`legalCheck.deal.${analysis.deal_type}`) : t("legalCheck.dealAuto"),
    t("legalCheck.reportIn", { language: languageName(analysis.language ?? "", language) }),
    analysis.prompt_name ? t("legalCheck.instruction", { name: analysis.prompt_name }) : t("legalCheck.instructionBuiltin"),
  ].join(" · ");
  const analyseAgain = () => {
    const body: ArbiscanStart = { email: analysis.email, language: analysis.language ?? agentLanguage(language), comment: analysis.comment ?? "" };
    if (analysis.country) body.country = analysis.country;
    if (analysis.deal_type) body.deal_type = analysis.deal_type;
    again.mutate(body);
  };
  const downloadPdf = async () => {
    setMaking(true);
    try {
      const { makeReportPdf } = await import("./pdf-export");
      await makeReportPdf(analysis, i18n);
    } catch {
      toast.error(t("legalCheck.error.pdf"));
    } finally {
      setMaking(false);
    }
  };
  return (
    <article className="space-y-4" aria-labelledby="legal-check-open">
      <header className="space-y-1">
        <h2 id="legal-check-open" className="text-lg font-semibold break-words">
          {analysis.customer_name ? `${analysis.customer_name} · ${analysis.email}` : analysis.email}
        </h2>
        <p className="text-sm text-muted-foreground">{t("legalCheck.startedBy", { at: formatCheckDate(analysis.requested_at, language), by })}</p>
        <p className="text-sm text-muted-foreground">{meta}</p>
        <div className="flex flex-wrap gap-2 pt-1">
          <Button size="sm" variant="outline" disabled={analysis.status === "running" || again.isPending} onClick={analyseAgain}>
            {t("legalCheck.again")}
          </Button>
          {ready && (
            <Button size="sm" disabled={making} onClick={() => void downloadPdf()}>
              {making && <Loader2 className="size-4 animate-spin" aria-hidden />}
              {t("legalCheck.pdf")}
            </Button>
          )}
        </div>
        {again.isError && <Alert tone="error">{t(arbiscanErrorKey(again.error))}</Alert>}
      </header>
      {analysis.comment?.trim() && (
        <div className="rounded-md border border-amber-400 bg-amber-50 p-3 text-sm text-amber-950 dark:bg-amber-950 dark:text-amber-100">
          <div className="font-medium">{t("legalCheck.commentShown")}</div>
          <p className="whitespace-pre-wrap">{analysis.comment}</p>
        </div>
      )}
      {analysis.status === "running" ? (
        <div className="flex items-start gap-3 rounded-md border p-4" role="status">
          <Spinner className="mt-0.5 size-5" />
          <div>
            <p className="font-medium">{t("legalCheck.running")}</p>
            <p className="text-sm text-muted-foreground">{t("legalCheck.runningHint")}</p>
          </div>
        </div>
      ) : !ready ? (
        <Alert tone="error">{t(failureKey(analysis.failure))}</Alert>
      ) : (
        <>
          <ReportView analysis={analysis} report={report} />
          {report.reply?.text?.trim() && <ReplyDraft text={report.reply.text} />}
        </>
      )}
      <p className="text-xs text-muted-foreground">{t("legalCheck.disclaimer")}</p>
    </article>
  );
}

/** The screen once Arbiscan is open to the person. */
export function LegalCheckPage({ search, onChange }: LegalCheckPageProps) {
  const { t } = useTranslation();
  const opened = (analysis: Analysis) => onChange({ ...search, email: undefined, check: analysis.id });
  return (
    <div className="flex min-h-0 flex-1 flex-col overflow-auto lg:flex-row">
      <aside className="space-y-6 border-b p-4 lg:w-96 lg:shrink-0 lg:overflow-auto lg:border-e lg:border-b-0">
        <h1 className="text-xl font-semibold">Arbiscan</h1>
        <StartForm key={search.email ?? ""} email={search.email ?? ""} onStarted={opened} />
        <History search={search} onChange={onChange} />
      </aside>
      <div className="min-w-0 flex-1 p-4 lg:overflow-auto">
        {search.check ? (
          <OpenAnalysis key={search.check} id={search.check} onStarted={opened} />
        ) : (
          <p className="text-sm text-muted-foreground">{t("legalCheck.pick")}</p>
        )}
      </div>
    </div>
  );
}
