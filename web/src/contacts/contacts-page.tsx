// The contacts screen: the list on the left, the chosen contact's card on the right
// (on narrow screens one of the two).

import { keepPreviousData, useInfiniteQuery } from "@tanstack/react-query";
import { ArrowLeft, Building2, Users } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { useMediaQuery, wideQuery } from "@/app-shell/media";
import { getContacts } from "@/public";
import { Button, cn, EmptyState, Field, Input, Spinner } from "@/ui";
import { ContactCard } from "./contact-card";
import { contactLabel, contactListParams, type Contact, type ContactsSearch } from "./model";

export interface ContactsPageProps {
  search: ContactsSearch;
  onChange: (next: ContactsSearch) => void;
  /** The signed-in person holds `privacy.edit`. */
  mayOrderPrivacy: boolean;
}

interface ContactPage {
  items: Contact[];
  next_cursor?: string | null;
}

/** How long the search waits after the last keystroke before it changes the address. */
export const searchDelayMs = 250;

const maxSearchLength = 200;

export function ContactsPage({ search, onChange, mayOrderPrivacy }: ContactsPageProps) {
  const { t } = useTranslation();
  const wide = useMediaQuery(wideQuery);
  const chosen = search.contact;
  const showList = wide || chosen === undefined;
  const showCard = wide || chosen !== undefined;
  return (
    <div className="flex min-h-0 flex-1">
      {showList && (
        <section aria-label={t("contacts.list")} className="flex min-h-0 w-full flex-col border-e lg:w-96 lg:shrink-0">
          <ContactList search={search} onChange={onChange} />
        </section>
      )}
      {showCard && (
        <section aria-label={t("contacts.card")} className="min-h-0 min-w-0 flex-1 overflow-y-auto p-4">
          {chosen === undefined ? (
            <EmptyState className="mt-16" icon={Users} title={t("contacts.pickTitle")} text={t("contacts.pickText")} />
          ) : (
            <>
              {!wide && (
                <Button type="button" variant="ghost" size="sm" className="mb-2" onClick={() => onChange({ q: search.q })}>
                  <ArrowLeft aria-hidden />
                  {t("contacts.back")}
                </Button>
              )}
              <ContactCard key={chosen} contactId={chosen} mayOrderPrivacy={mayOrderPrivacy} />
            </>
          )}
        </section>
      )}
    </div>
  );
}

function SearchField({ value, onSearch }: { value: string | undefined; onSearch: (q: string | undefined) => void }) {
  const { t } = useTranslation();
  const [text, setText] = useState(value ?? "");
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const latest = useRef(onSearch);
  useEffect(() => {
    latest.current = onSearch;
  }, [onSearch]);
  useEffect(() => () => clearTimeout(timer.current), []);
  const change = (next: string) => {
    setText(next);
    clearTimeout(timer.current);
    timer.current = setTimeout(() => {
      const trimmed = next.trim();
      latest.current(trimmed === "" ? undefined : trimmed);
    }, searchDelayMs);
  };
  return (
    <Field label={t("contacts.search")}>
      <Input
        type="search"
        value={text}
        placeholder={t("contacts.search")}
        onChange={(event) => change(Array.from(event.target.value).slice(0, maxSearchLength).join(""))}
      />
    </Field>
  );
}

function ContactList({ search, onChange }: { search: ContactsSearch; onChange: (next: ContactsSearch) => void }) {
  const { t } = useTranslation();
  const [newsletters, setNewsletters] = useState(false);
  const params = contactListParams(search.q, newsletters);
  const pages = useInfiniteQuery({
    queryKey: [getContacts.path(), params, "pages"],
    queryFn: ({ pageParam, signal }) =>
      getContacts.fetch<ContactPage>({ ...params, ...(pageParam ? { cursor: pageParam } : {}) }, { signal }),
    initialPageParam: "",
    getNextPageParam: (last: ContactPage) => last.next_cursor ?? undefined,
    placeholderData: keepPreviousData,
  });
  const contacts = pages.data?.pages.flatMap((page) => page.items) ?? [];
  return (
    <>
      <div className="grid gap-3 border-b p-4">
        <SearchField value={search.q} onSearch={(q) => onChange({ q, contact: search.contact })} />
        <label className="flex items-center gap-2 text-sm">
          <input type="checkbox" checked={newsletters} onChange={(event) => setNewsletters(event.target.checked)} />
          {t("contacts.showNewsletters")}
        </label>
      </div>
      <div className="min-h-0 flex-1 overflow-y-auto">
        {pages.isPending ? (
          <p className="flex items-center gap-2 p-4 text-sm text-muted-foreground" role="status">
            <Spinner />
            {t("contacts.loading")}
          </p>
        ) : pages.isError ? (
          <p className="p-4 text-sm text-destructive-text" role="alert">
            {t("contacts.loadFailed")}
          </p>
        ) : contacts.length === 0 ? (
          <p className="p-4 text-sm text-muted-foreground">{search.q ? t("contacts.noResults") : t("contacts.empty")}</p>
        ) : (
          <ul className="divide-y">
            {contacts.map((contact) => {
              const chosen = contact.id === search.contact;
              const named = Boolean(contact.display_name?.trim());
              return (
                <li key={contact.id}>
                  <button
                    type="button"
                    aria-current={chosen ? "true" : undefined}
                    className={cn(
                      "grid w-full gap-0.5 px-4 py-2 text-start text-sm hover:bg-muted focus-visible:outline-2 focus-visible:-outline-offset-2 focus-visible:outline-ring",
                      chosen && "bg-accent",
                    )}
                    onClick={() => onChange({ q: search.q, contact: contact.id })}
                  >
                    <span className="flex items-baseline justify-between gap-2">
                      <span className="truncate font-medium">{contactLabel(contact)}</span>
                      <span className="shrink-0 text-xs text-muted-foreground">
                        {t("contacts.tickets", { count: contact.ticket_count })}
                      </span>
                    </span>
                    {named && <span className="truncate text-xs text-muted-foreground">{contact.emails[0]}</span>}
                    {contact.company && (
                      <span className="flex items-center gap-1 truncate text-xs text-muted-foreground">
                        <Building2 aria-hidden className="size-3" />
                        {contact.company.name}
                      </span>
                    )}
                  </button>
                </li>
              );
            })}
          </ul>
        )}
        {pages.hasNextPage && (
          <div className="p-4">
            <Button type="button" variant="outline" size="sm" disabled={pages.isFetchingNextPage} onClick={() => void pages.fetchNextPage()}>
              {t("contacts.more")}
            </Button>
          </div>
        )}
      </div>
    </>
  );
}
