// The mailboxes page: the company's connected mailboxes, each with its group for new tickets and
// one open panel at a time (history, import, signature, password).

import { Link } from "@tanstack/react-router";
import { Archive, History, KeyRound, Mail, PenLine, Plus, Settings2, X, type LucideIcon } from "lucide-react";
import { Fragment, useMemo, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { MenuContent, MenuItem, MenuRoot, MenuTrigger, toast } from "@/app-shell";
import { useGroups } from "@/inbox/data/groups";
import { MailboxSignaturePanel } from "@/signatures";
import { Alert, Button, buttonClasses, cn, EmptyState, Select, Spinner } from "@/ui";
import { HistoryPanel } from "./history-panel";
import { ArchiveImportPanel } from "./import-panel";
import { MailboxLoginForm } from "./login-form";
import { PANELS, type Mailbox, type PanelKind } from "./model";
import { useDefaultGroupChange, useMailboxes } from "./queries";

/** The select's value for "No group" (the kit's select takes no empty value). */
const NO_GROUP = "none";

const panelIcons: Record<PanelKind, LucideIcon> = { history: History, import: Archive, signature: PenLine, password: KeyRound };

/** The address, breakable on narrow widths only before its "@". */
function Address({ address }: { address: string }) {
  const at = address.lastIndexOf("@");
  if (at <= 0) return <span className="break-all">{address}</span>;
  return (
    <span>
      <span className="whitespace-nowrap">{address.slice(0, at)}</span>
      <wbr />
      <span className="whitespace-nowrap">{address.slice(at)}</span>
    </span>
  );
}

function StatusBadge({ status }: { status: Mailbox["status"] }) {
  const { t } = useTranslation();
  if (status === "active") return null;
  return (
    <span
      className={cn(
        "inline-flex rounded-full border px-2 py-0.5 text-xs font-medium",
        status === "degraded" ? "border-destructive/30 bg-destructive/5 text-destructive-text" : "bg-muted text-muted-foreground",
      )}
    >
      {t(`home.mailboxes.status.${status}`)}
    </span>
  );
}

function GroupMenu({ mailbox }: { mailbox: Mailbox }) {
  const { t } = useTranslation();
  const groups = useGroups();
  const change = useDefaultGroupChange();
  const options = useMemo(
    () => [
      { value: NO_GROUP, label: t("groups.none") },
      ...groups.flat.map(({ group, depth }) => ({ value: group.id, label: group.name, depth })),
    ],
    [groups.flat, t],
  );
  const pending = change.isPending ? (change.variables?.data as { default_group_id: string | null } | undefined) : undefined;
  const current = pending ? pending.default_group_id : mailbox.default_group_id;
  return (
    <Select
      size="sm"
      aria-label={t("mailboxes.defaultGroup", { address: mailbox.address })}
      title={t("mailboxes.defaultGroupHint")}
      options={options}
      value={current ?? NO_GROUP}
      disabled={change.isPending}
      className="w-full min-w-40 md:w-56"
      onValueChange={(value) =>
        change.mutate(
          { id: mailbox.id, data: { default_group_id: value === NO_GROUP ? null : value } },
          // The menu goes back to the saved group; the failure is said, not swallowed.
          { onError: () => toast.error(t("mailboxes.failed")) },
        )
      }
    />
  );
}

function Panel({ kind, mailbox, onClose }: { kind: PanelKind; mailbox: Mailbox; onClose: () => void }) {
  const { t } = useTranslation();
  const Icon = panelIcons[kind];
  const label = t(PANELS.find((panel) => panel.kind === kind)!.label);
  return (
    <section aria-label={label} className="grid gap-4 rounded-lg border bg-muted/30 p-4">
      <div className="flex items-center justify-between gap-2">
        <h3 className="flex items-center gap-2 font-medium">
          <Icon aria-hidden className="size-4" />
          {label}
        </h3>
        <Button variant="ghost" size="icon-sm" aria-label={t("mailboxes.closePanel")} onClick={onClose}>
          <X aria-hidden />
        </Button>
      </div>
      {kind === "history" && <HistoryPanel mailbox={mailbox} />}
      {kind === "import" && <ArchiveImportPanel mailbox={mailbox} />}
      {kind === "signature" && <MailboxSignaturePanel mailboxId={mailbox.id} />}
      {kind === "password" && <MailboxLoginForm mailbox={mailbox} />}
    </section>
  );
}

function MailboxRow({ mailbox }: { mailbox: Mailbox }) {
  const { t } = useTranslation();
  const [open, setOpen] = useState<PanelKind | null>(null);
  const configureRef = useRef<HTMLButtonElement>(null);
  const close = () => {
    setOpen(null);
    configureRef.current?.focus();
  };
  return (
    <Fragment>
      <tr className="border-t align-middle">
        <td className="py-3 pe-3">
          <div className="flex flex-wrap items-center gap-2">
            <Mail aria-hidden className="size-4 shrink-0 text-muted-foreground" />
            <span className="font-medium">
              <Address address={mailbox.address} />
            </span>
            <StatusBadge status={mailbox.status} />
            {mailbox.status === "degraded" && (
              <Button
                size="sm"
                variant="outline"
                className="border-destructive/40 text-destructive-text hover:bg-destructive/5"
                onClick={() => setOpen("password")}
              >
                {t("mailboxes.relogin.update")}
              </Button>
            )}
          </div>
        </td>
        <td className="py-3 pe-3">
          <GroupMenu mailbox={mailbox} />
        </td>
        <td className="py-3 text-end">
          <MenuRoot>
            {/* "Configure" is the button's tooltip: a visible word that its name (the mailbox's) lacked would mislead speech input. */}
            <MenuTrigger
              ref={configureRef}
              aria-label={t("mailboxes.settingsOf", { address: mailbox.address })}
              title={t("mailboxes.settings")}
              className={buttonClasses({ variant: "outline", size: "icon-sm" })}
            >
              <Settings2 aria-hidden />
            </MenuTrigger>
            <MenuContent>
              {PANELS.map((panel) => {
                const Icon = panelIcons[panel.kind];
                return (
                  <MenuItem key={panel.kind} onClick={() => setOpen(panel.kind)}>
                    <Icon aria-hidden />
                    {t(panel.label)}
                  </MenuItem>
                );
              })}
            </MenuContent>
          </MenuRoot>
        </td>
      </tr>
      {open && (
        <tr>
          <td colSpan={3} className="pb-4">
            <Panel kind={open} mailbox={mailbox} onClose={close} />
          </td>
        </tr>
      )}
    </Fragment>
  );
}

export function MailboxesPage() {
  const { t } = useTranslation();
  const query = useMailboxes();
  return (
    <div className="mx-auto grid w-full max-w-5xl gap-6 p-6">
      <div className="flex flex-wrap items-start justify-between gap-3">
        <div className="grid gap-1">
          <h1 className="text-xl font-semibold">{t("mailboxes.title")}</h1>
          <p className="text-sm text-muted-foreground">{t("mailboxes.subtitle")}</p>
        </div>
        <Link to="/settings/mailboxes/new" className={buttonClasses({})}>
          <Plus aria-hidden />
          {t("mailboxes.add")}
        </Link>
      </div>
      {query.isPending ? (
        <Spinner className="size-5" />
      ) : query.isError ? (
        <Alert tone="error">{t("mailboxes.failed")}</Alert>
      ) : query.mailboxes.length === 0 ? (
        <EmptyState icon={Mail} title={t("mailboxes.empty.title")} text={t("mailboxes.empty.text")} className="py-10" />
      ) : (
        <table className="w-full border-collapse text-sm">
          <thead className="max-md:sr-only">
            <tr className="text-start text-xs text-muted-foreground">
              <th scope="col" className="pb-2 text-start font-medium">
                {t("mailboxes.columns.mailbox")}
              </th>
              <th scope="col" className="pb-2 text-start font-medium">
                {t("mailboxes.columns.group")}
              </th>
              <th scope="col" className="pb-2">
                <span className="sr-only">{t("mailboxes.settings")}</span>
              </th>
            </tr>
          </thead>
          <tbody>
            {query.mailboxes.map((mailbox) => (
              <MailboxRow key={mailbox.id} mailbox={mailbox} />
            ))}
          </tbody>
        </table>
      )}
    </div>
  );
}
