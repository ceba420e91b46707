// The search box in the list's header: chips for every term and filter, an input, and the
// "I'm looking for…" panel with facets, suggestions and recent searches.

import {
  AtSign, CalendarRange, Clock, Folder, Inbox, Mail, Paperclip, Search, Tag, Type, User, X, type LucideIcon,
} from "lucide-react";
import { useEffect, useId, useMemo, useRef, useState, type KeyboardEvent, type MouseEvent, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { useUsersDirectory } from "@/app-shell/users";
import { getMailAccounts, getTicketTags } from "@/public";
import { addRecentSearch, readRecentSearches } from "@/start/recent-searches";
import { Button, cn, inputClasses } from "@/ui";
import { useGroups, type FlatGroup } from "../data/groups";
import {
  addTerm, backspaceKey, chipFilters, enterKey, facets, groupIdsOf, hasFilters, isValidPeriod, matches, pickGroup, pickNoGroup,
  removeFilter, removeGroup, removeTerm, termsOf, withPeriod, type BoxFilters, type ChipFilter, type Facet,
} from "./filters";

export interface SearchBoxProps {
  filters: BoxFilters;
  /** The person's id: recent searches are kept per person, and "you" is oneself. */
  me: string;
  onChange: (filters: BoxFilters) => void;
}

const facetIcons: Record<Facet, LucideIcon> = {
  group: Folder,
  assignee: User,
  subject: Type,
  tag: Tag,
  contact: AtSign,
  mailbox: Inbox,
  direction: Mail,
  has_attachments: Paperclip,
  overdue: Clock,
  period: CalendarRange,
};

interface MailAccount {
  id: string;
  address: string;
}

interface TagCount {
  name: string;
  count?: number;
}

/** Whether an element takes typed text (the "/" key leaves those alone). */
function isEditable(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  if (target.isContentEditable) return true;
  const tag = target.tagName;
  return tag === "INPUT" || tag === "TEXTAREA" || tag === "SELECT";
}

/** Panel entries keep the focus in the input. */
function keepFocus(event: MouseEvent) {
  event.preventDefault();
}

function groupPath(group: FlatGroup["group"], byId: ReadonlyMap<string, FlatGroup["group"]>): string {
  const names: string[] = [];
  const seen = new Set<string>();
  for (let at: typeof group | undefined = group; at && !seen.has(at.id); at = at.parent_id ? byId.get(at.parent_id) : undefined) {
    seen.add(at.id);
    names.unshift(at.name);
  }
  return names.join(" > ");
}

function Chip({ label, value, icon: Icon, removeName, onRemove }: { label?: string; value: string; icon?: LucideIcon; removeName: string; onRemove: () => void }) {
  const { t } = useTranslation();
  return (
    <span data-chip className="inline-flex max-w-56 shrink-0 items-center gap-1 rounded-md bg-muted py-0.5 ps-1.5 pe-0.5 text-xs">
      {Icon && <Icon aria-hidden className="size-3 shrink-0 text-muted-foreground" />}
      <span className="truncate">
        {label !== undefined && <span className="text-muted-foreground">{label}: </span>}
        {value}
      </span>
      <button
        type="button"
        aria-label={t("search.remove", { name: removeName })}
        onMouseDown={keepFocus}
        onClick={onRemove}
        className="rounded-sm p-0.5 outline-none hover:bg-background focus-visible:ring-2 focus-visible:ring-ring/50"
      >
        <X aria-hidden className="size-3" />
      </button>
    </span>
  );
}

function Entry({ children, onPick, pressed }: { children: ReactNode; onPick: () => void; pressed?: boolean }) {
  return (
    <button
      type="button"
      aria-pressed={pressed}
      onMouseDown={keepFocus}
      onClick={onPick}
      className={cn(
        "flex w-full items-center gap-2 rounded-sm px-2 py-1 text-start text-sm outline-none hover:bg-muted",
        "focus-visible:ring-2 focus-visible:ring-ring/50 aria-pressed:bg-accent aria-pressed:text-accent-foreground",
      )}
    >
      {children}
    </button>
  );
}

function Section({ title, children }: { title: string; children: ReactNode }) {
  const id = useId();
  return (
    <section aria-labelledby={id} className="grid gap-0.5">
      <h3 id={id} className="px-2 pt-1 text-xs font-medium text-muted-foreground">
        {title}
      </h3>
      {children}
    </section>
  );
}

function PeriodForm({ filters, onApply }: { filters: BoxFilters; onApply: (from: string, until: string) => void }) {
  const { t } = useTranslation();
  const [from, setFrom] = useState((filters.from ?? "").slice(0, 10));
  const [until, setUntil] = useState((filters.until ?? "").slice(0, 10));
  const valid = isValidPeriod(from, until);
  const fromId = useId();
  const untilId = useId();
  return (
    <div className="grid gap-2 p-2">
      <div className="flex flex-wrap gap-2">
        <label htmlFor={fromId} className="grid gap-1 text-xs">
          {t("search.facet.from")}
          <input id={fromId} type="date" value={from} onChange={(event) => setFrom(event.target.value)} className={cn(inputClasses, "h-8")} />
        </label>
        <label htmlFor={untilId} className="grid gap-1 text-xs">
          {t("search.facet.until")}
          <input id={untilId} type="date" value={until} onChange={(event) => setUntil(event.target.value)} className={cn(inputClasses, "h-8")} />
        </label>
      </div>
      <p className="text-xs text-muted-foreground">{t("search.periodHint")}</p>
      {!valid && (
        <p role="alert" className="text-xs text-destructive">
          {t("search.invalidPeriod")}
        </p>
      )}
      <div>
        <Button size="sm" disabled={!valid} onClick={() => onApply(from, until)}>
          {t("search.apply")}
        </Button>
      </div>
    </div>
  );
}

export function SearchBox({ filters, me, onChange }: SearchBoxProps) {
  const { t } = useTranslation();
  const [text, setText] = useState("");
  const [facet, setFacet] = useState<Facet | undefined>(undefined);
  const [open, setOpen] = useState(false);
  const input = useRef<HTMLInputElement>(null);
  const box = useRef<HTMLDivElement>(null);
  const panelId = useId();
  const groups = useGroups();
  const users = useUsersDirectory();
  const tags = getTicketTags.useQuery<{ tags?: TagCount[] }>({
    staleTime: 60_000,
    enabled: open && (facet === "tag" || (facet === undefined && text.trim() !== "")),
  });
  const accounts = getMailAccounts.useQuery<{ mail_accounts?: MailAccount[] }>({
    staleTime: 60_000,
    enabled: filters.mailbox !== undefined || (open && facet === "mailbox"),
  });
  const groupsById = useMemo(() => new Map(groups.flat.map((entry) => [entry.group.id, entry.group])), [groups.flat]);

  // Read again whenever the panel opens (an Enter closes it after recording a search).
  const recent = useMemo(() => (open ? readRecentSearches(me) : []), [open, me]);

  // "/" outside editable fields moves the focus into the box.
  useEffect(() => {
    const onKey = (event: globalThis.KeyboardEvent) => {
      if (event.key !== "/" || event.ctrlKey || event.metaKey || event.altKey || event.defaultPrevented) return;
      if (isEditable(event.target)) return;
      event.preventDefault();
      input.current?.focus();
    };
    document.addEventListener("keydown", onKey);
    return () => document.removeEventListener("keydown", onKey);
  }, []);

  /** Every pick: the new filters, an empty text, no facet, and the focus back in the input. */
  const pick = (next: BoxFilters) => {
    setText("");
    setFacet(undefined);
    onChange(next);
    input.current?.focus();
  };

  const chooseFacet = (next: Facet) => {
    setFacet(next);
    setText("");
    input.current?.focus();
  };

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.nativeEvent.isComposing || event.keyCode === 229) return;
    if (event.key === "Escape") {
      setOpen(false);
      setText("");
      return;
    }
    if (event.key === "Enter") {
      event.preventDefault();
      const outcome = enterKey(filters, facet, text);
      if (outcome.kind === "filters") pick(outcome.filters);
      else if (outcome.kind === "term") {
        addRecentSearch(outcome.text, me);
        setText("");
        setOpen(false);
        if (outcome.filters !== filters) onChange(outcome.filters);
      }
      return;
    }
    if (event.key === "Backspace" && text === "" && facet === undefined) {
      const next = backspaceKey(filters);
      if (next) {
        event.preventDefault();
        onChange(next);
      }
    }
  };

  const assigneeName = (id: string) => (id === me ? t("ticket.assignee.me") : users.byId.get(id)?.name ?? "…");
  const chipValue = (name: ChipFilter): string => {
    const value = filters[name];
    switch (name) {
      case "group":
        return t("groups.none");
      case "assignee":
        return assigneeName(String(value));
      case "mailbox":
        return accounts.data?.mail_accounts?.find((account) => account.id === value)?.address ?? "…";
      case "direction":
        return t(`search.choice.${value === "out" ? "out" : "in"}`);
      case "has_attachments":
        return t(`search.choice.${value ? "true" : "false"}`);
      case "overdue":
        return t(`search.overdue.${value ? "true" : "false"}`);
      case "from":
      case "until":
        return String(value).slice(0, 10);
      default:
        return String(value);
    }
  };
  const chipLabel = (name: ChipFilter): string => t(`search.facet.${name}`);

  const terms = termsOf(filters.q);
  const groupIds = groupIdsOf(filters.groups);
  const hasAnything = text !== "" || hasFilters(filters);
  const trimmed = text.trim();

  const panel = (() => {
    if (facet === undefined) {
      const matchedGroups = trimmed === "" ? [] : groups.flat.filter((entry) => matches(entry.group.name, trimmed));
      const matchedUsers = trimmed === "" ? [] : users.list.filter((user) => user.id !== me && !user.disabled && matches(user.name, trimmed));
      const matchedTags = trimmed === "" ? [] : (tags.data?.tags ?? []).filter((tag) => matches(tag.name, trimmed));
      const shownRecent = recent.filter((entry) => matches(entry, trimmed));
      return (
        <>
          {matchedGroups.length > 0 && (
            <Section title={t("search.facet.group")}>
              {matchedGroups.map(({ group }) => (
                <Entry key={group.id} onPick={() => pick(pickGroup(filters, group.id))}>
                  <Folder aria-hidden className="size-4 text-muted-foreground" />
                  {group.name}
                </Entry>
              ))}
            </Section>
          )}
          {matchedUsers.length > 0 && (
            <Section title={t("search.facet.assignee")}>
              {matchedUsers.map((user) => (
                <Entry key={user.id} onPick={() => pick({ ...filters, assignee: user.id })}>
                  <User aria-hidden className="size-4 text-muted-foreground" />
                  {user.name}
                </Entry>
              ))}
            </Section>
          )}
          {matchedTags.length > 0 && (
            <Section title={t("search.facet.tag")}>
              {matchedTags.map((tag) => (
                <Entry key={tag.name} onPick={() => pick({ ...filters, tag: tag.name })}>
                  <Tag aria-hidden className="size-4 text-muted-foreground" />
                  {tag.name}
                </Entry>
              ))}
            </Section>
          )}
          {shownRecent.length > 0 && (
            <Section title={t("search.recent")}>
              {shownRecent.map((entry) => (
                <Entry key={entry} onPick={() => pick(addTerm(filters, entry))}>
                  <Clock aria-hidden className="size-4 text-muted-foreground" />
                  <span className="truncate">{entry}</span>
                </Entry>
              ))}
            </Section>
          )}
        </>
      );
    }
    switch (facet) {
      case "group":
        return (
          <div className="grid gap-0.5">
            {matches(t("groups.none"), trimmed) && <Entry onPick={() => pick(pickNoGroup(filters))}>{t("groups.none")}</Entry>}
            {groups.flat
              .filter((entry) => matches(entry.group.name, trimmed))
              .map(({ group, depth }) => (
                <Entry key={group.id} pressed={groupIds.includes(group.id)} onPick={() => pick(pickGroup(filters, group.id))}>
                  <Folder aria-hidden className="size-4 shrink-0 text-muted-foreground" />
                  <span className="truncate">{group.name}</span>
                  {depth > 0 && <span className="truncate text-xs text-muted-foreground">{groupPath(group, groupsById)}</span>}
                </Entry>
              ))}
          </div>
        );
      case "assignee":
        return (
          <div className="grid gap-0.5">
            {matches(t("ticket.assignee.me"), trimmed) && <Entry onPick={() => pick({ ...filters, assignee: me })}>{t("ticket.assignee.me")}</Entry>}
            {users.list
              .filter((user) => user.id !== me && !user.disabled && matches(user.name, trimmed))
              .map((user) => (
                <Entry key={user.id} pressed={filters.assignee === user.id} onPick={() => pick({ ...filters, assignee: user.id })}>
                  {user.name}
                </Entry>
              ))}
          </div>
        );
      case "tag": {
        const list = (tags.data?.tags ?? []).filter((tag) => matches(tag.name, trimmed));
        if (tags.isSuccess && list.length === 0) return <p className="px-2 py-1 text-sm text-muted-foreground">{t("search.noTags")}</p>;
        return (
          <div className="grid gap-0.5">
            {list.map((tag) => (
              <Entry key={tag.name} pressed={filters.tag === tag.name} onPick={() => pick({ ...filters, tag: tag.name })}>
                <Tag aria-hidden className="size-4 text-muted-foreground" />
                <span className="truncate">{tag.name}</span>
                {tag.count !== undefined && <span className="ms-auto text-xs text-muted-foreground">{tag.count}</span>}
              </Entry>
            ))}
          </div>
        );
      }
      case "mailbox":
        if (accounts.isPending) return <p className="px-2 py-1 text-sm text-muted-foreground">{t("search.loading")}</p>;
        if (accounts.isError) return <p className="px-2 py-1 text-sm text-destructive">{t("search.optionsError")}</p>;
        return (
          <div className="grid gap-0.5">
            {(accounts.data?.mail_accounts ?? []).map((account) => (
              <Entry key={account.id} pressed={filters.mailbox === account.id} onPick={() => pick({ ...filters, mailbox: account.id })}>
                {account.address}
              </Entry>
            ))}
          </div>
        );
      case "direction":
        return (
          <div className="grid gap-0.5">
            {(["in", "out"] as const).map((value) => (
              <Entry key={value} pressed={filters.direction === value} onPick={() => pick({ ...filters, direction: value })}>
                {t(`search.choice.${value}`)}
              </Entry>
            ))}
          </div>
        );
      case "has_attachments":
      case "overdue": {
        const name = facet;
        return (
          <div className="grid gap-0.5">
            {[true, false].map((value) => (
              <Entry key={String(value)} pressed={filters[name] === value} onPick={() => pick({ ...filters, [name]: value })}>
                {name === "overdue" ? t(`search.overdue.${value}`) : t(`search.choice.${value}`)}
              </Entry>
            ))}
          </div>
        );
      }
      case "period":
        return <PeriodForm filters={filters} onApply={(from, until) => pick(withPeriod(filters, from, until))} />;
      default:
        return null;
    }
  })();

  return (
    <div
      ref={box}
      data-search-box
      className="relative min-w-48 flex-1"
      onBlur={(event) => {
        if (!box.current?.contains(event.relatedTarget as Node | null)) setOpen(false);
      }}
    >
      <div
        className={cn(
          inputClasses,
          "flex h-auto min-h-9 flex-wrap items-center gap-1 py-1 focus-within:border-ring focus-within:ring-[3px] focus-within:ring-ring/50",
        )}
        onClick={() => input.current?.focus()}
      >
        <Search aria-hidden className="size-4 shrink-0 text-muted-foreground" />
        {groupIds.map((id) => {
          const name = groups.names.get(id) ?? "…";
          return <Chip key={`g:${id}`} label={t("search.facet.group")} value={name} removeName={name} onRemove={() => pick(removeGroup(filters, id))} />;
        })}
        {terms.map((term) => (
          <Chip key={`q:${term}`} icon={Search} value={term} removeName={term} onRemove={() => pick(removeTerm(filters, term))} />
        ))}
        {chipFilters
          .filter((name) => filters[name] !== undefined && filters[name] !== "")
          .map((name) => (
            <Chip key={name} label={chipLabel(name)} value={chipValue(name)} removeName={chipLabel(name)} onRemove={() => pick(removeFilter(filters, name))} />
          ))}
        {facet !== undefined && <span className="shrink-0 text-sm font-medium">{t(`search.facet.${facet}`)}:</span>}
        <input
          ref={input}
          type="search"
          role="combobox"
          aria-expanded={open}
          aria-controls={panelId}
          aria-haspopup="dialog"
          aria-label={t("search.label")}
          placeholder={facet ? t(`search.facetHint.${facet}`) : t("search.placeholder")}
          value={text}
          onFocus={() => setOpen(true)}
          onClick={() => setOpen(true)}
          onChange={(event) => {
            setText(event.target.value);
            setOpen(true);
          }}
          onKeyDown={onKeyDown}
          className="min-w-24 flex-1 bg-transparent text-sm outline-none placeholder:text-muted-foreground [&::-webkit-search-cancel-button]:hidden"
        />
        {hasAnything && (
          <button
            type="button"
            aria-label={t("search.clear")}
            title={t("search.clear")}
            onMouseDown={keepFocus}
            onClick={() => pick({})}
            className="shrink-0 rounded-sm p-0.5 text-muted-foreground outline-none hover:bg-muted focus-visible:ring-2 focus-visible:ring-ring/50"
          >
            <X aria-hidden className="size-4" />
          </button>
        )}
      </div>
      <div
        id={panelId}
        role="dialog"
        aria-label={t("search.lookingFor")}
        hidden={!open}
        className="absolute inset-x-0 top-full z-40 mt-1 max-h-[60dvh] min-w-72 overflow-y-auto rounded-md border bg-popover p-2 text-popover-foreground shadow-md"
      >
        <h2 className="px-2 pb-1 text-sm font-medium">{t("search.lookingFor")}</h2>
        <div className="flex flex-wrap gap-1 pb-2">
          {facets.map((name) => {
            const Icon = facetIcons[name];
            return (
              <button
                key={name}
                type="button"
                aria-pressed={facet === name}
                onMouseDown={keepFocus}
                onClick={() => chooseFacet(name)}
                className={cn(
                  "inline-flex items-center gap-1 rounded-md border px-2 py-1 text-xs outline-none hover:bg-muted",
                  "focus-visible:ring-2 focus-visible:ring-ring/50 aria-pressed:border-primary aria-pressed:bg-accent",
                )}
              >
                <Icon aria-hidden className="size-3.5" />
                {t(`search.facet.${name}`)}
              </button>
            );
          })}
        </div>
        {open && panel}
      </div>
    </div>
  );
}
