// The report flattened into text blocks for the PDF, and the line breaking that typesets them.

import {
  countSources,
  formatCheckDate,
  nonBlank,
  regionName,
  sourceKindKey,
  type Analysis,
  type Norm,
  type Report,
  type Source,
} from "./model";

export type BlockKind = "title" | "heading" | "text" | "item" | "small";

export interface Block {
  kind: BlockKind;
  text: string;
}

/** Translations of the report language. */
export type Texts = (key: string, values?: Record<string, unknown>) => string;

/** Line breaks made line feeds, tabs spaces, and other control characters dropped. */
export function normaliseText(text: string): string {
  // eslint-disable-next-line no-control-regex
  return text.replace(/\r\n?|[\u2028\u2029\u0085]/g, "\n").replace(/\t/g, " ").replace(/[\u0000-\u0009\u000b-\u001f\u007f-\u009f]/g, "");
}

/** Breaks a text into lines of at most `width` by `measure`; words too wide by themselves are cut. */
export function wrap(text: string, width: number, measure: (text: string) => number): string[] {
  const lines: string[] = [];
  for (const paragraph of normaliseText(text).split("\n")) {
    let line = "";
    for (const word of paragraph.split(/\s+/u).filter((piece) => piece !== "")) {
      const joined = line === "" ? word : `${line} ${word}`;
      if (measure(joined) <= width) {
        line = joined;
        continue;
      }
      if (line !== "") lines.push(line);
      let rest = word;
      while (Array.from(rest).length > 1 && measure(rest) > width) {
        const characters = Array.from(rest);
        let fit = 1;
        while (fit < characters.length && measure(characters.slice(0, fit + 1).join("")) <= width) fit += 1;
        lines.push(characters.slice(0, fit).join(""));
        rest = characters.slice(fit).join("");
      }
      line = rest;
    }
    lines.push(line);
  }
  return lines;
}

function refs(labels: readonly string[] | undefined): string {
  const list = nonBlank(labels ?? []);
  return list.length ? ` [${list.join(", ")}]` : "";
}

function known(t: Texts, prefix: string, value: string | undefined): string {
  if (!value) return "";
  const key = `legalCheck.${prefix}.${value}`;
  const translated = t(key);
  return translated === key ? value : translated;
}

/** The customer line: name, person kind, country and deal joined by " · ", then " — " and the basis. */
export function customerLine(report: Report, t: Texts, language: string): string {
  const customer = report.customer ?? {};
  const head = nonBlank([
    customer.name,
    known(t, "personKind", customer.kind ?? "unknown"),
    regionName(customer.country, language),
    known(t, "deal", customer.deal ?? "unknown"),
  ]).join(" · ");
  return nonBlank([head, customer.basis]).join(" — ");
}

/** Describes a source as its chip does: who wrote it, the ticket number and the date. */
export function sourceDescription(source: Source, t: Texts, language: string): string {
  let text = t(sourceKindKey(source));
  if (source.ticket_number !== undefined && source.ticket_number !== null && source.ticket_number !== "") {
    text += ` · #${source.ticket_number}`;
  }
  const at = formatCheckDate(source.at ?? undefined, language);
  if (at) text += ` · ${at}`;
  return text;
}

function normItems(norms: readonly Norm[] | undefined, t: Texts): Block[] {
  const blocks: Block[] = [];
  for (const norm of norms ?? []) {
    let text = norm.citation ?? "";
    if (norm.version) text += `, ${norm.version}`;
    if (norm.url) text += ` — ${norm.url}`;
    const state = norm.verified ? "legalCheck.norm.verified" : norm.url ? "legalCheck.norm.unverified" : "legalCheck.norm.noLink";
    text += ` (${t(state)})`;
    blocks.push({ kind: "item", text });
    blocks.push({ kind: "small", text: norm.explanation ?? "" });
  }
  return blocks;
}

/** The blocks of a report, in the order they are printed; blocks with blank text are left out. */
export function pdfBlocks(analysis: Analysis, report: Report, t: Texts, language: string): Block[] {
  const out: Block[] = [];
  const add = (kind: BlockKind, text: string | undefined) => {
    if (text !== undefined && text.trim() !== "") out.push({ kind, text });
  };
  const item = (label: string, value: string | undefined) => {
    if (value !== undefined && value.trim() !== "") add("item", `${label}: ${value}`);
  };
  const level = (value: string | undefined) => (value ? known(t, "riskLevel", value) : "");
  const party = (value: string | undefined) => known(t, "party", value);
  const customer = analysis.customer_name ? `${analysis.customer_name} <${analysis.email}>` : analysis.email;
  const disclaimer = t("legalCheck.disclaimer");

  add("title", "Arbiscan");
  add("small", t("legalCheck.pdfMeta", { customer, at: formatCheckDate(analysis.finished_at ?? analysis.requested_at, language) }));
  add("small", disclaimer);

  add("heading", t("legalCheck.overview"));
  item(t("legalCheck.risk"), level(report.risk));
  item(t("legalCheck.legalRisk"), level(report.legal_risk));
  item(t("legalCheck.financialRisk"), level(report.financial_risk));
  const law = regionName(report.law?.country, language) ?? t("legalCheck.lawUnknown");
  item(t("legalCheck.law"), nonBlank([law, report.law?.basis]).join(" — "));
  item(t("legalCheck.jurisdiction"), report.law?.jurisdiction);
  item(t("legalCheck.international"), report.law?.international);
  item(t("legalCheck.customer"), customerLine(report, t, language));
  item(t("legalCheck.analysed"), t("legalCheck.analysedCount", countSources(analysis.sources)));
  item(t("legalCheck.commentShown"), analysis.comment);
  add("text", report.summary);

  const issues = report.issues ?? [];
  if (issues.length) {
    add("heading", t("legalCheck.issues"));
    for (const issue of issues) {
      add("text", `${issue.title ?? ""} — ${known(t, "assessment", issue.assessment)}${refs(issue.refs)}`);
      add("small", issue.reasoning);
      if (issue.uncertainty?.trim()) add("small", `${t("legalCheck.issueUncertainty")}: ${issue.uncertainty}`);
      out.push(...normItems(issue.norms, t).filter((block) => block.text.trim() !== ""));
    }
  }

  add("heading", t("legalCheck.criminal"));
  const criminal = report.criminal ?? [];
  if (!criminal.length) add("text", t("legalCheck.criminalNone"));
  else {
    add("small", t("legalCheck.criminalHint"));
    for (const sign of criminal) {
      add("text", `${party(sign.party)}: ${sign.offence ?? ""} — ${known(t, "suspicion", sign.suspicion)}${refs(sign.refs)}`);
      add("small", sign.reasoning);
      out.push(...normItems(sign.norms, t).filter((block) => block.text.trim() !== ""));
    }
  }

  const section = (heading: string, items: string[]) => {
    const list = nonBlank(items);
    if (!list.length) return;
    add("heading", heading);
    for (const entry of list) add("item", entry);
  };
  section(t("legalCheck.chronology"), (report.chronology ?? []).map((entry) =>
    `${formatCheckDate(entry.at, language) || t("legalCheck.undated")} · ${party(entry.party)}: ${entry.event ?? ""}${refs(entry.refs)}`));
  section(t("legalCheck.statements"), (report.statements ?? []).map((entry) => {
    let text = `${party(entry.party)} · ${known(t, "statementKind", entry.kind)}: ${entry.text ?? ""}`;
    if (entry.verdict) text += ` [${known(t, "verdict", entry.verdict)}]`;
    if (entry.quote?.original) {
      text += ` «${entry.quote.original}»`;
      if (entry.quote.translation) text += ` (${entry.quote.translation})`;
    }
    return text + refs(entry.refs);
  }));
  section(t("legalCheck.contradictions"), (report.contradictions ?? []).map((entry) => `${entry.description ?? ""}${refs(entry.refs)}`));
  section(t("legalCheck.deadlines"), (report.deadlines ?? []).map((entry) => {
    let text = `${known(t, "deadlineKind", entry.kind)}: ${entry.description ?? ""}`;
    if (entry.due) text += ` — ${formatCheckDate(entry.due, language)}`;
    if (entry.status) text += ` (${known(t, "deadlineStatus", entry.status)})`;
    return text + refs(entry.refs);
  }));
  const positions = report.positions ?? {};
  section(t("legalCheck.positions"), [
    positions.company?.trim() ? `${t("legalCheck.positionCompany")}: ${positions.company}` : "",
    positions.customer?.trim() ? `${t("legalCheck.positionCustomer")}: ${positions.customer}` : "",
  ]);
  section(t("legalCheck.financial"), [report.financial ?? ""]);
  section(t("legalCheck.risks"), (report.risks ?? []).map((entry) =>
    `${known(t, "riskKind", entry.kind)} · ${level(entry.level)}: ${entry.description ?? ""}`));
  section(t("legalCheck.nextSteps"), report.next_steps ?? []);
  section(t("legalCheck.missingEvidence"), report.missing_evidence ?? []);
  section(t("legalCheck.uncertainty"), [report.uncertainty ?? ""]);
  section(t("legalCheck.conclusion"), [report.conclusion ?? ""]);

  const reply = normaliseText(report.reply?.text ?? "");
  if (reply.trim() !== "") {
    add("heading", t("legalCheck.replyDraft"));
    for (const paragraph of reply.split(/\n{2,}/)) add("text", paragraph);
  }

  add("heading", t("legalCheck.sources"));
  for (const source of analysis.sources ?? []) add("item", `${source.label} — ${sourceDescription(source, t, language)}`);
  add("small", disclaimer);
  return out;
}
