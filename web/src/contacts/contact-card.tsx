// The chosen contact: details, the edit form with the company chooser, the company rename,
// the merge of a duplicate, the privacy actions and the contact's tickets.

import { useMutation } from "@tanstack/react-query";
import { Link, useNavigate } from "@tanstack/react-router";
import { Pencil } from "lucide-react";
import { useEffect, useRef, useState, type FormEvent } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "@/app-shell/toast";
import { StatusChip, TicketNumber } from "@/inbox";
import type { TextKey } from "@/i18n";
import {
  ApiError,
  getCompanies,
  getContacts,
  getContactsByContact,
  getTickets,
  patchCompaniesByCompany,
  patchContactsByContact,
  postContactsByContactMerge,
  postSubjectExports,
  useRenewingKey,
} from "@/public";
import { Button, cn, Field, formatAgo, formatDateTime, Input, Spinner } from "@/ui";
import { useChangeHeaders, useRefetchAfterChange } from "./changes";
import { contactLabel, contactLongForm, contactPatchBody, type Contact, type ContactCompany } from "./model";

const maxLength = 200;

function clip(text: string): string {
  return Array.from(text).slice(0, maxLength).join("");
}

type Mode = "view" | "edit" | "rename" | "merge";

export function ContactCard({ contactId, mayOrderPrivacy }: { contactId: string; mayOrderPrivacy: boolean }) {
  const { t, i18n } = useTranslation();
  const card = getContactsByContact.useQuery<Contact>(contactId);
  const [mode, setMode] = useState<Mode>("view");
  if (card.isPending) {
    return (
      <p className="flex items-center gap-2 text-sm text-muted-foreground" role="status">
        <Spinner />
        {t("contacts.loading")}
      </p>
    );
  }
  if (card.isError) {
    return (
      <p className="text-sm text-destructive-text" role="alert">
        {t("contacts.notFound")}
      </p>
    );
  }
  const contact = card.data;
  return (
    <article className="grid max-w-3xl gap-6">
      <header className="flex flex-wrap items-center justify-between gap-2">
        <h2 className="text-lg font-semibold break-all">{contactLabel(contact)}</h2>
        <div className="flex gap-2">
          <Button type="button" variant="outline" size="sm" onClick={() => setMode("edit")}>
            {t("contacts.edit")}
          </Button>
          <Button type="button" variant="outline" size="sm" onClick={() => setMode("merge")}>
            {t("contacts.merge")}
          </Button>
        </div>
      </header>
      {mode === "edit" && <EditForm contact={contact} onClose={() => setMode("view")} />}
      {mode === "merge" && <MergePanel contact={contact} onClose={() => setMode("view")} />}
      <dl className="grid gap-3 text-sm sm:grid-cols-[10rem_1fr]">
        <dt className="text-muted-foreground">{t("contacts.emails")}</dt>
        <dd className="grid gap-0.5 break-all">
          {contact.emails.map((email) => (
            <span key={email}>{email}</span>
          ))}
        </dd>
        <dt className="text-muted-foreground">{t("contacts.company")}</dt>
        <dd>
          {mode === "rename" && contact.company ? (
            <RenameForm company={contact.company} onClose={() => setMode("view")} />
          ) : contact.company ? (
            <span className="flex items-center gap-1">
              {contact.company.name}
              <Button
                type="button"
                variant="ghost"
                size="icon-xs"
                aria-label={t("contacts.renameCompany")}
                title={t("contacts.renameCompany")}
                onClick={() => setMode("rename")}
              >
                <Pencil aria-hidden />
              </Button>
            </span>
          ) : (
            <span className="text-muted-foreground">{t("contacts.noCompany")}</span>
          )}
        </dd>
        <dt className="text-muted-foreground">{t("contacts.firstSeen")}</dt>
        <dd>{contact.first_seen_at ? formatDateTime(contact.first_seen_at, i18n.language) : ""}</dd>
        <dt className="text-muted-foreground">{t("contacts.lastSeen")}</dt>
        <dd>{contact.last_seen_at ? formatDateTime(contact.last_seen_at, i18n.language) : ""}</dd>
      </dl>
      {mayOrderPrivacy && contact.emails[0] !== undefined && <PrivacyActions address={contact.emails[0]} />}
      <ContactTickets contact={contact} />
    </article>
  );
}

function EditForm({ contact, onClose }: { contact: Contact; onClose: () => void }) {
  const { t } = useTranslation();
  const [name, setName] = useState(contact.display_name ?? "");
  const [company, setCompany] = useState<ContactCompany | null>(contact.company ?? null);
  const [find, setFind] = useState("");
  const headersFor = useChangeHeaders();
  const refetch = useRefetchAfterChange();
  const needle = find.trim();
  const found = getCompanies.useQuery<{ items: ContactCompany[] }>({ q: needle, limit: 20 }, { enabled: needle !== "" });
  const save = useMutation({
    mutationFn: (body: ReturnType<typeof contactPatchBody>) =>
      patchContactsByContact.fetch(contact.id, body, { headers: headersFor(`contact:${contact.id}`, contact.version ?? 0, body) }),
    onSuccess: async () => {
      await refetch();
      onClose();
    },
  });
  const submit = (event: FormEvent) => {
    event.preventDefault();
    save.mutate(contactPatchBody(name, company?.id ?? null));
  };
  const current = contact.company ?? null;
  const choices = [
    ...(current ? [current] : []),
    ...(company && company.id !== current?.id ? [company] : []),
    ...(found.data?.items ?? []).filter((item) => item.id !== current?.id && item.id !== company?.id),
  ];
  return (
    <form className="grid gap-4 rounded-lg border p-4" onSubmit={submit}>
      <Field label={t("contacts.name")}>
        <Input value={name} placeholder={contact.emails[0]} onChange={(event) => setName(clip(event.target.value))} />
      </Field>
      <fieldset className="grid gap-2">
        <legend className="mb-1 text-sm font-medium">{t("contacts.company")}</legend>
        <div className="flex flex-wrap gap-2">
          {choices.map((choice) => (
            <Button
              key={choice.id}
              type="button"
              size="sm"
              variant={company?.id === choice.id ? "default" : "outline"}
              aria-pressed={company?.id === choice.id}
              onClick={() => setCompany(choice)}
            >
              {choice.name}
            </Button>
          ))}
          <Button
            type="button"
            size="sm"
            variant={company === null ? "default" : "outline"}
            aria-pressed={company === null}
            onClick={() => setCompany(null)}
          >
            {t("contacts.noCompanyChosen")}
          </Button>
        </div>
        <Field label={t("contacts.findCompany")}>
          <Input type="search" value={find} onChange={(event) => setFind(clip(event.target.value))} />
        </Field>
      </fieldset>
      <div className="flex gap-2">
        <Button type="button" variant="outline" onClick={onClose}>
          {t("contacts.cancel")}
        </Button>
        <Button type="submit" disabled={save.isPending}>
          {t("contacts.save")}
        </Button>
      </div>
    </form>
  );
}

function RenameForm({ company, onClose }: { company: ContactCompany; onClose: () => void }) {
  const { t } = useTranslation();
  const [name, setName] = useState(company.name);
  const field = useRef<HTMLInputElement>(null);
  const headersFor = useChangeHeaders();
  const refetch = useRefetchAfterChange();
  useEffect(() => field.current?.select(), []);
  const save = useMutation({
    mutationFn: (body: { name: string }) =>
      patchCompaniesByCompany.fetch(company.id, body, { headers: headersFor(`company:${company.id}`, company.version, body) }),
    onSuccess: async () => {
      await refetch();
      onClose();
    },
  });
  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (name.trim() !== "") save.mutate({ name: name.trim() });
  };
  return (
    <form className="flex flex-wrap items-end gap-2" onSubmit={submit}>
      <Field label={t("contacts.companyName")}>
        <Input ref={field} autoFocus value={name} onChange={(event) => setName(clip(event.target.value))} />
      </Field>
      <Button type="submit" size="sm" disabled={name.trim() === "" || save.isPending}>
        {t("contacts.save")}
      </Button>
      <Button type="button" size="sm" variant="outline" onClick={onClose}>
        {t("contacts.cancel")}
      </Button>
    </form>
  );
}

function MergePanel({ contact, onClose }: { contact: Contact; onClose: () => void }) {
  const { t } = useTranslation();
  const [find, setFind] = useState("");
  const [duplicate, setDuplicate] = useState<Contact | null>(null);
  const headersFor = useChangeHeaders();
  const refetch = useRefetchAfterChange();
  const needle = find.trim();
  const found = getContacts.useQuery<{ items: Contact[] }>({ q: needle, limit: 10 }, { enabled: needle !== "" });
  const merge = useMutation({
    mutationFn: (body: { source_id: string }) =>
      postContactsByContactMerge.fetch(contact.id, body, { headers: headersFor(`merge:${contact.id}`, contact.version ?? 0, body) }),
    onSuccess: async () => {
      await refetch();
      onClose();
    },
  });
  if (duplicate) {
    return (
      <div role="alertdialog" aria-labelledby="merge-title" className="grid gap-3 rounded-lg border border-destructive/30 p-4">
        <h3 id="merge-title" className="font-medium">
          {t("contacts.merge")}
        </h3>
        <p className="text-sm">
          {t("contacts.mergeConfirm", { duplicate: contactLongForm(duplicate), contact: contactLongForm(contact) })}
        </p>
        <div className="flex gap-2">
          <Button type="button" variant="outline" onClick={() => setDuplicate(null)}>
            {t("contacts.cancel")}
          </Button>
          <Button type="button" variant="destructive" disabled={merge.isPending} onClick={() => merge.mutate({ source_id: duplicate.id })}>
            {t("contacts.mergeDo")}
          </Button>
        </div>
      </div>
    );
  }
  const matches = (found.data?.items ?? []).filter((item) => item.id !== contact.id);
  return (
    <div className="grid gap-3 rounded-lg border p-4">
      <Field label={t("contacts.findDuplicate")}>
        <Input type="search" autoFocus value={find} onChange={(event) => setFind(clip(event.target.value))} />
      </Field>
      {matches.length > 0 && (
        <ul className="grid gap-1">
          {matches.map((match) => (
            <li key={match.id}>
              <Button type="button" variant="ghost" size="sm" className="h-auto w-full justify-start py-1 text-start" onClick={() => setDuplicate(match)}>
                {contactLabel(match)}
                {match.display_name?.trim() && match.emails[0] && (
                  <span className="text-muted-foreground">{`<${match.emails[0]}>`}</span>
                )}
              </Button>
            </li>
          ))}
        </ul>
      )}
      <div>
        <Button type="button" variant="outline" size="sm" onClick={onClose}>
          {t("contacts.cancel")}
        </Button>
      </div>
    </div>
  );
}

const exportErrorKeys: Readonly<Record<string, TextKey>> = {
  invalid_request: "subjectExport.error.invalid_request",
  not_a_subject: "subjectExport.error.not_a_subject",
  subject_export_pending: "subjectExport.error.subject_export_pending",
};

function PrivacyActions({ address }: { address: string }) {
  const { t } = useTranslation();
  const navigate = useNavigate();
  // Renewed after a success: a second export of the same address is a new order.
  const key = useRenewingKey();
  const order = useMutation({
    mutationFn: (body: { address: string }) => postSubjectExports.fetch(body, { headers: { "Idempotency-Key": key.keyFor(body) } }),
    meta: { toastHandled: true },
    onSuccess: () => {
      key.renew();
      toast.success(t("contacts.gdpr.ordered"));
    },
    onError: (error) => {
      const code = error instanceof ApiError ? error.code : "";
      // Own keys only: a code named like an object property ("constructor") is no text key.
      toast.error(t(Object.hasOwn(exportErrorKeys, code) ? exportErrorKeys[code]! : "subjectExport.error.generic"));
    },
  });
  return (
    <div className="flex flex-wrap gap-2">
      <Button type="button" variant="outline" size="sm" disabled={order.isPending} onClick={() => order.mutate({ address: address.trim() })}>
        {t("contacts.gdpr.export")}
      </Button>
      <Button
        type="button"
        variant="outline"
        size="sm"
        onClick={() => void navigate({ to: "/settings/privacy", search: { subject: address } as never })}
      >
        {t("contacts.gdpr.erase")}
      </Button>
    </div>
  );
}

interface TicketSummary {
  id: string;
  number: number;
  subject?: string | null;
  status: string;
  updated_at: string;
}

function ContactTickets({ contact }: { contact: Contact }) {
  const { t, i18n } = useTranslation();
  const tickets = getTickets.useQuery<{ items: TicketSummary[] }>({ view: "all", contact_id: contact.id, limit: 20 });
  return (
    <section className="grid gap-2" aria-labelledby="contact-tickets">
      <h3 id="contact-tickets" className="font-medium">
        {t("contacts.tickets", { count: contact.ticket_count })}
      </h3>
      {tickets.isPending ? (
        <Spinner />
      ) : tickets.isError ? (
        <p className="text-sm text-destructive-text" role="alert">
          {t("contacts.ticketsFailed")}
        </p>
      ) : (
        <ul className="divide-y rounded-lg border">
          {tickets.data.items.map((ticket) => (
            <li key={ticket.id}>
              <Link
                to="/"
                search={{ view: "all", ticket: ticket.id }}
                className={cn("flex items-center gap-2 px-3 py-2 text-sm hover:bg-muted focus-visible:outline-2 focus-visible:outline-ring")}
              >
                <TicketNumber number={ticket.number} />
                <span className="min-w-0 flex-1 truncate">{ticket.subject?.trim() ? ticket.subject : t("contacts.ofTicket")}</span>
                <StatusChip status={ticket.status} />
                <span className="shrink-0 text-xs text-muted-foreground">{formatAgo(ticket.updated_at, i18n.language)}</span>
              </Link>
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}
