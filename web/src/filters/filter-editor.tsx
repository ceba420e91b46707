// The editor of one filter: name and icon, then three tabs (conditions, groups, who sees it).

import { useQueryClient } from "@tanstack/react-query";
import { Filter } from "lucide-react";
import { useId, useState, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "@/app-shell/toast";
import { useGroups, viewName, type SavedView } from "@/inbox";
import { viewIcons } from "@/inbox/navigation/view-tree";
import { getMailAccounts, getTeams, getTicketFilters, postTicketFilters, putTicketFiltersByFilter, randomUuid } from "@/public";
import { Button, Field, Input, Select, Spinner, Tabs, cn } from "@/ui";
import {
  conditionsToDraft, dayCountMax, draftToConditions, flagNames, kinds, priorityNames, statusNames, textMax, textNames, views,
  type DateRange, type FilterConditionsDraft, type FlagName,
} from "./conditions";

export type FilterRecord = SavedView & { version: number };

export const iconNames = [
  "none", "filter", "inbox", "user", "users", "check", "send", "newspaper", "trash", "star", "flag", "alert", "clock", "mail",
  "archive", "tag", "euro", "truck", "package", "phone", "calendar",
] as const;

export const roleNames = ["agent", "team_lead", "admin", "auditor"] as const;
const policies = ["keep", "if_different", "always"] as const;
type Policy = (typeof policies)[number];
type Tab = "options" | "groups" | "access";

export interface FilterForm {
  name: string;
  icon: string;
  draft: FilterConditionsDraft;
  policy: Policy;
  groupIds: ReadonlySet<string>;
  roles: ReadonlySet<string>;
  teamIds: ReadonlySet<string>;
  counted: boolean;
  highlight: boolean;
}

export function formOf(filter: FilterRecord | null): FilterForm {
  return {
    name: filter?.name ?? "",
    icon: filter?.icon && iconNames.includes(filter.icon as (typeof iconNames)[number]) ? filter.icon : "none",
    draft: conditionsToDraft(filter?.conditions),
    policy: filter?.group_policy ?? "keep",
    groupIds: new Set(filter?.group_ids ?? []),
    roles: new Set(filter?.roles ?? []),
    teamIds: new Set(filter?.team_ids ?? []),
    counted: filter?.counted ?? false,
    highlight: filter?.highlight_unread ?? false,
  };
}

/** The filter body sent on save; `all` is every filter of the tree (a new one goes to the end of the top level). */
export function filterBody(form: FilterForm, filter: FilterRecord | null, all: readonly FilterRecord[], groupOrder: readonly string[]) {
  const topPositions = all.filter((item) => item.parent_id === null).map((item) => item.position);
  const name = form.name.trim();
  return {
    name: name === "" ? null : name,
    parent_id: filter ? filter.parent_id : null,
    position: filter ? filter.position : topPositions.length > 0 ? Math.max(...topPositions) + 1 : 0,
    conditions: draftToConditions(form.draft, filter?.conditions),
    group_ids: form.policy === "keep" ? [] : [...groupOrder.filter((id) => form.groupIds.has(id)), ...[...form.groupIds].filter((id) => !groupOrder.includes(id))],
    group_policy: form.policy,
    roles: roleNames.filter((role) => form.roles.has(role)),
    team_ids: [...form.teamIds],
    counted: form.counted,
    icon: form.icon === "none" ? null : form.icon,
    highlight_unread: form.highlight,
  };
}

function toggled(set: ReadonlySet<string>, value: string, on: boolean): Set<string> {
  const next = new Set(set);
  if (on) next.add(value);
  else next.delete(value);
  return next;
}

function Box({ label, checked, onChange }: { label: ReactNode; checked: boolean; onChange: (on: boolean) => void }) {
  return (
    <label className="flex items-center gap-2 text-sm">
      <input type="checkbox" checked={checked} onChange={(event) => onChange(event.target.checked)} />
      <span>{label}</span>
    </label>
  );
}

function Section({ title, children }: { title: string; children: ReactNode }) {
  return (
    <fieldset className="grid gap-2">
      <legend className="mb-1 text-sm font-medium">{title}</legend>
      {children}
    </fieldset>
  );
}

function LabelledSelect({ label, value, options, onChange }: { label: string; value: string; options: { value: string; label: string; depth?: number }[]; onChange: (value: string) => void }) {
  const id = useId();
  return (
    <div className="grid gap-1.5">
      <label htmlFor={id} className="text-sm leading-none font-medium">
        {label}
      </label>
      <Select id={id} aria-label={label} options={options} value={value} onValueChange={onChange} />
    </div>
  );
}

/** A new start; a through date before it moves along to it (ISO dates compare as texts). */
export function withFrom(range: DateRange, from: string): DateRange {
  return { from, until: from !== "" && range.until !== "" && range.until < from ? from : range.until };
}

/** A new through date; one before the start is not taken. */
export function withUntil(range: DateRange, until: string): DateRange {
  return until !== "" && range.from !== "" && until < range.from ? range : { ...range, until };
}

function Dates({ what, days, onDays, range, onRange, daysLabel }: { what: string; days: string; onDays: (v: string) => void; range: DateRange; onRange: (r: DateRange) => void; daysLabel: string }) {
  const { t } = useTranslation();
  return (
    <Section title={what}>
      <div className="grid gap-3 sm:grid-cols-3">
        <Field label={daysLabel}>
          <Input type="number" min={1} max={dayCountMax} value={days} onChange={(event) => onDays(event.target.value)} />
        </Field>
        <Field label={t("filters.form.since", { what })}>
          <Input type="date" value={range.from} max={range.until || undefined} onChange={(event) => onRange(withFrom(range, event.target.value))} />
        </Field>
        <Field label={t("filters.form.through", { what })}>
          <Input type="date" value={range.until} min={range.from || undefined} onChange={(event) => onRange(withUntil(range, event.target.value))} />
        </Field>
      </div>
    </Section>
  );
}

interface MailAccountsAnswer {
  mail_accounts?: readonly { id: string; address: string }[];
}
interface TeamsAnswer {
  teams?: readonly { id: string; name: string }[];
}

export interface FilterEditorProps {
  filter: FilterRecord | null;
  all: readonly FilterRecord[];
  onClose: () => void;
}

export function FilterEditor({ filter, all, onClose }: FilterEditorProps) {
  const { t } = useTranslation();
  const client = useQueryClient();
  const groups = useGroups();
  const mailboxes = getMailAccounts.useQuery<MailAccountsAnswer>({ staleTime: 60_000 });
  const teams = getTeams.useQuery<TeamsAnswer>({ staleTime: 60_000 });
  const [form, setForm] = useState(() => formOf(filter));
  const [tab, setTab] = useState<Tab>("options");
  const create = postTicketFilters.useMutation({ meta: { toastHandled: true } });
  const replace = putTicketFiltersByFilter.useMutation({ meta: { toastHandled: true } });
  const saving = create.isPending || replace.isPending;
  const draft = form.draft;
  const setDraft = (patch: Partial<FilterConditionsDraft>) => setForm((f) => ({ ...f, draft: { ...f.draft, ...patch } }));
  const title = filter ? viewName(filter, t) || t("filters.new") : t("filters.new");
  const builtinLabel = filter?.builtin ? viewName({ name: null, builtin: filter.builtin }, t) : "";
  const nameMissing = !filter?.builtin && form.name.trim() === "";
  const Icon = form.icon === "none" ? Filter : (viewIcons[form.icon] ?? Filter);

  const save = async () => {
    const data = filterBody(form, filter, all, groups.flat.map((entry) => entry.group.id));
    const headers: Record<string, string> = { "Idempotency-Key": randomUuid() };
    try {
      if (filter) await replace.mutateAsync({ id: filter.id, data, init: { headers: { ...headers, "If-Match": `"${filter.version}"` } } });
      else await create.mutateAsync({ data, init: { headers } });
    } catch {
      toast.error(t("filters.failed"));
      return;
    }
    toast.success(t("filters.saved"));
    await client.invalidateQueries({ queryKey: getTicketFilters.queryKey() });
    onClose();
  };

  const flagRow = (name: FlagName) => {
    const label = t(`filters.flag.${name}`);
    const value = draft.flags[name];
    const press = (to: boolean) => setDraft({ flags: { ...draft.flags, [name]: value === to ? undefined : to } });
    const button = (to: boolean, text: string, sign: string) => (
      <button
        type="button"
        aria-pressed={value === to}
        aria-label={text}
        title={text}
        onClick={() => press(to)}
        className={cn(
          "h-7 min-w-8 rounded-md border px-2 text-sm outline-none focus-visible:ring-[3px] focus-visible:ring-ring/50",
          value === to ? "border-primary bg-primary text-primary-foreground" : "bg-background hover:bg-muted",
        )}
      >
        {sign}
      </button>
    );
    return (
      <div key={name} className="flex items-center justify-between gap-2 text-sm">
        <span>{label}</span>
        <span className="flex gap-1">
          {button(true, t("filters.flag.yes", { name: label }), "✓")}
          {button(false, t("filters.flag.no", { name: label }), "✕")}
        </span>
      </div>
    );
  };

  const conditionsTab = (
    <div className="grid gap-5">
      <div className="grid gap-3 sm:grid-cols-2">
        <LabelledSelect label={t("filters.form.view")} value={draft.view} options={views.map((v) => ({ value: v, label: t(`inbox.view.${v}`) }))} onChange={(v) => setDraft({ view: v as FilterConditionsDraft["view"] })} />
        <LabelledSelect label={t("filters.form.kind")} value={draft.kind} options={kinds.map((k) => ({ value: k, label: t(`filters.kind.${k}`) }))} onChange={(k) => setDraft({ kind: k as FilterConditionsDraft["kind"] })} />
      </div>
      <Section title={t("filters.form.flags")}>{flagNames.map(flagRow)}</Section>
      <div className="grid gap-5 sm:grid-cols-2">
        <Section title={t("filters.form.statuses")}>
          {statusNames.map((s) => (
            <Box key={s} label={t(`ticket.status.${s}`)} checked={draft.statuses.has(s)} onChange={(on) => setDraft({ statuses: toggled(draft.statuses, s, on) })} />
          ))}
        </Section>
        <Section title={t("filters.form.priorities")}>
          {priorityNames.map((p) => (
            <Box key={p} label={t(`ticket.priority.${p}`)} checked={draft.priorities.has(p)} onChange={(on) => setDraft({ priorities: toggled(draft.priorities, p, on) })} />
          ))}
        </Section>
      </div>
      <Dates what={t("filters.form.activity")} daysLabel={t("filters.form.activeDays")} days={draft.activeDays} onDays={(activeDays) => setDraft({ activeDays })} range={draft.active} onRange={(active) => setDraft({ active })} />
      <Dates what={t("filters.form.creation")} daysLabel={t("filters.form.createdDays")} days={draft.createdDays} onDays={(createdDays) => setDraft({ createdDays })} range={draft.created} onRange={(created) => setDraft({ created })} />
      <Section title={t("filters.form.search")}>
        <div className="grid gap-3 sm:grid-cols-3">
          {textNames.map((name) => (
            <Field key={name} label={t(`filters.text.${name}`)}>
              <Input maxLength={textMax} value={draft.texts[name]} onChange={(event) => setDraft({ texts: { ...draft.texts, [name]: event.target.value } })} />
            </Field>
          ))}
        </div>
      </Section>
      <div className="grid gap-3 sm:grid-cols-2">
        <LabelledSelect
          label={t("filters.form.mailbox")}
          value={draft.mailbox || "any"}
          options={[{ value: "any", label: t("filters.form.anyMailbox") }, ...(mailboxes.data?.mail_accounts ?? []).map((m) => ({ value: m.id, label: m.address }))]}
          onChange={(v) => setDraft({ mailbox: v === "any" ? "" : v })}
        />
        <LabelledSelect
          label={t("filters.form.direction")}
          value={draft.direction || "any"}
          options={(["any", "in", "out"] as const).map((d) => ({ value: d, label: t(`filters.direction.${d}`) }))}
          onChange={(v) => setDraft({ direction: v === "any" ? "" : (v as "in" | "out") })}
        />
      </div>
      <div className="grid gap-2">
        <Box label={t("filters.form.counted")} checked={form.counted} onChange={(counted) => setForm((f) => ({ ...f, counted }))} />
        <Box label={t("filters.form.highlight")} checked={form.highlight} onChange={(highlight) => setForm((f) => ({ ...f, highlight }))} />
      </div>
    </div>
  );

  const groupsTab = (
    <div className="grid gap-3">
      <LabelledSelect label={t("filters.form.policy")} value={form.policy} options={policies.map((p) => ({ value: p, label: t(`filters.policy.${p}`) }))} onChange={(p) => setForm((f) => ({ ...f, policy: p as Policy }))} />
      {form.policy === "keep" ? (
        <p className="text-sm text-muted-foreground">{t("filters.form.keepHint")}</p>
      ) : (
        <>
          <p className="text-sm text-muted-foreground">{t("filters.form.groupsHint")}</p>
          <ul className="grid max-h-72 gap-1 overflow-y-auto rounded-md border p-2">
            {groups.flat.map((entry) => (
              <li key={entry.group.id} style={{ paddingInlineStart: entry.depth * 16 }}>
                <Box label={entry.group.name} checked={form.groupIds.has(entry.group.id)} onChange={(on) => setForm((f) => ({ ...f, groupIds: toggled(f.groupIds, entry.group.id, on) }))} />
              </li>
            ))}
          </ul>
        </>
      )}
    </div>
  );

  const teamList = teams.data?.teams ?? [];
  const accessTab = (
    <div className="grid gap-4">
      <p className="text-sm text-muted-foreground">{t("filters.form.rolesHint")}</p>
      <Section title={t("filters.form.roles")}>
        {roleNames.map((role) => (
          <Box key={role} label={t(`role.${role}`)} checked={form.roles.has(role)} onChange={(on) => setForm((f) => ({ ...f, roles: toggled(f.roles, role, on) }))} />
        ))}
      </Section>
      <Section title={t("filters.form.teams")}>
        {teamList.length === 0 ? (
          <p className="text-sm text-muted-foreground">{t("filters.form.noTeams")}</p>
        ) : (
          teamList.map((team) => (
            <Box key={team.id} label={team.name} checked={form.teamIds.has(team.id)} onChange={(on) => setForm((f) => ({ ...f, teamIds: toggled(f.teamIds, team.id, on) }))} />
          ))
        )}
      </Section>
    </div>
  );

  return (
    // No browser validation: a day count out of range is dropped, not refused, and fields of hidden tabs
    // could not show a refusal anyway.
    <form
      noValidate
      aria-label={title}
      className="grid gap-4"
      onSubmit={(event) => {
        event.preventDefault();
        if (!saving && !nameMissing) void save();
      }}
    >
      <h2 className="text-lg font-semibold">{title}</h2>
      <div className="grid items-end gap-3 sm:grid-cols-[1fr_14rem_auto]">
        <Field label={t("filters.form.name")}>
          <Input required={!filter?.builtin} maxLength={120} placeholder={builtinLabel || undefined} value={form.name} onChange={(event) => setForm((f) => ({ ...f, name: event.target.value }))} />
        </Field>
        <LabelledSelect label={t("filters.form.icon")} value={form.icon} options={iconNames.map((name) => ({ value: name, label: t(`filters.icon.${name}`) }))} onChange={(icon) => setForm((f) => ({ ...f, icon }))} />
        <span className="flex size-10 items-center justify-center rounded-md border" data-icon-preview={form.icon}>
          <Icon aria-hidden className="size-5" />
        </span>
      </div>
      <Tabs<Tab>
        ids={["options", "groups", "access"]}
        selected={tab}
        onChange={setTab}
        label={t("filters.tabs")}
        title={(id) => t(`filters.tab.${id}`)}
        panels={{ options: conditionsTab, groups: groupsTab, access: accessTab }}
      />
      <div className="flex gap-2">
        <Button type="submit" disabled={saving || nameMissing}>
          {saving && <Spinner />}
          {t("filters.form.save")}
        </Button>
        <Button type="button" variant="outline" onClick={onClose}>
          {t("groups.cancel")}
        </Button>
      </div>
    </form>
  );
}
