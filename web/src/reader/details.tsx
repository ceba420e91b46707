// The details panel (workflow, ownership, tags), the change alert and the trash banner with
// restore and purge.

import { useQueryClient } from "@tanstack/react-query";
import { X } from "lucide-react";
import { useMemo, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { markOwnDeletion } from "@/app-shell/ticket-deleted";
import { toast } from "@/app-shell/toast";
import type { DirectoryUser } from "@/app-shell/users";
import { useGroups } from "@/inbox/data/groups";
import { dropAndRefresh, refreshTicket } from "@/inbox/bulk/cache";
import { ticketActionError } from "@/inbox/bulk/outcome";
import { restoreTicket } from "@/inbox/ticket/actions";
import { getSettingsTrash, getTeamsNames, getTicketsByTicket, postTicketsByTicketPurge } from "@/public";
import { Button, formatDateTime, Select, useModal } from "@/ui";
import { changeFailureOf, changeFailureText, type ChangeBody, type TicketCard } from "./card";
import { assigneeOptions, PRIORITIES, statusChoices, TAG_LENGTH, TAG_LIMIT, UNASSIGNED, withTag } from "./rules";

const NO_GROUP = "__none";
const NO_TEAM = "__none";

export function ChangeAlert({ error, onDismiss }: { error: unknown; onDismiss: () => void }) {
  const { t } = useTranslation();
  return (
    <div role="alert" className="flex items-start gap-2 rounded-md border border-destructive/50 bg-destructive/5 p-2 text-sm">
      <p className="flex-1">{changeFailureText(changeFailureOf(error), t)}</p>
      <Button variant="ghost" size="icon-sm" aria-label={t("ticket.action.dismiss")} title={t("ticket.action.dismiss")} onClick={onDismiss}>
        <X aria-hidden />
      </Button>
    </div>
  );
}

interface TeamsAnswer {
  teams?: { id: string; name: string }[];
}

export interface DetailsPanelProps {
  card: TicketCard;
  me: string;
  users: readonly DirectoryUser[];
  pending: boolean;
  onChange: (change: ChangeBody) => void;
}

export function DetailsPanel({ card, me, users, pending, onChange }: DetailsPanelProps) {
  const { t } = useTranslation();
  const { ticket, permissions } = card;
  const groups = useGroups();
  const teams = getTeamsNames.useQuery<TeamsAnswer>({ staleTime: 60_000 });
  const mayReply = permissions.includes("reply");
  const mayAssign = permissions.includes("assign");
  const tags = ticket.tags ?? [];
  const [tag, setTag] = useState("");

  const statusOptions = useMemo(() => statusChoices(ticket.status).map((value) => ({ value, label: t(`ticket.status.${value}`) })), [ticket.status, t]);
  const priorityOptions = useMemo(() => PRIORITIES.map((value) => ({ value, label: t(`ticket.priority.${value}`) })), [t]);
  const groupOptions = useMemo(
    () => [{ value: NO_GROUP, label: t("ticket.group.none") }, ...groups.flat.map(({ group, depth }) => ({ value: group.id, label: group.name, depth }))],
    [groups.flat, t],
  );
  const people = useMemo(() => users.map((user) => ({ id: user.id, name: user.name, role: user.role })), [users]);
  const assignees = useMemo(() => assigneeOptions(people, me, ticket.assignee_id, t), [people, me, ticket.assignee_id, t]);
  const teamList = useMemo(() => teams.data?.teams ?? [], [teams.data]);
  const teamOptions = useMemo(() => {
    const list = [{ value: NO_TEAM, label: t("ticket.team.none") }, ...teamList.map((team) => ({ value: team.id, label: team.name }))];
    if (ticket.team_id && !teamList.some((team) => team.id === ticket.team_id)) list.push({ value: ticket.team_id, label: t("ticket.team.unknown") });
    return list;
  }, [teamList, ticket.team_id, t]);

  const assigneeText = !ticket.assignee_id
    ? t("ticket.assignee.none")
    : ticket.assignee_id === me
      ? t("ticket.assignee.me")
      : (users.find((user) => user.id === ticket.assignee_id)?.name ?? t("ticket.assignee.other"));
  const teamName = ticket.team_id ? (teamList.find((team) => team.id === ticket.team_id)?.name ?? t("ticket.team.unknown")) : undefined;

  const addTag = () => {
    const next = withTag(tags, tag);
    setTag("");
    if (next) onChange({ tags: next });
  };

  return (
    <section aria-label={t("reader.details")} data-details className="grid gap-4 rounded-md border p-3 text-sm md:grid-cols-2">
      {mayReply && (
        <fieldset className="flex flex-col gap-2">
          <legend className="mb-1 font-medium">{t("ticket.action.workflow")}</legend>
          <label className="flex flex-col gap-1">
            <span>{t("ticket.action.status")}</span>
            <Select aria-label={t("ticket.action.status")} size="sm" options={statusOptions} value={ticket.status} disabled={pending} onValueChange={(status) => onChange({ status })} />
          </label>
          <label className="flex flex-col gap-1">
            <span>{t("ticket.action.group")}</span>
            <Select
              aria-label={t("ticket.action.group")}
              size="sm"
              options={groupOptions}
              value={ticket.group_id ?? NO_GROUP}
              disabled={pending}
              onValueChange={(value) => onChange({ group_id: value === NO_GROUP ? null : value })}
            />
          </label>
          <label className="flex flex-col gap-1">
            <span>{t("ticket.action.priority")}</span>
            <Select aria-label={t("ticket.action.priority")} size="sm" options={priorityOptions} value={ticket.priority} disabled={pending} onValueChange={(priority) => onChange({ priority })} />
          </label>
        </fieldset>
      )}
      <fieldset className="flex flex-col gap-2">
        <legend className="mb-1 font-medium">{t("ticket.action.ownership")}</legend>
        <div className="flex flex-col gap-1">
          <span>{t("ticket.action.assignee")}</span>
          {mayAssign ? (
            <div className="flex items-center gap-2">
              <Select
                aria-label={t("ticket.action.assignee")}
                size="sm"
                options={assignees}
                value={ticket.assignee_id ?? UNASSIGNED}
                disabled={pending}
                onValueChange={(value) => onChange({ assignee_id: value === UNASSIGNED ? null : value })}
              />
              {ticket.assignee_id !== me && (
                <Button size="sm" variant="outline" disabled={pending} onClick={() => onChange({ assignee_id: me })}>
                  {t("ticket.action.takeIt")}
                </Button>
              )}
            </div>
          ) : (
            <span data-assignee>{assigneeText}</span>
          )}
        </div>
        {mayAssign
          ? (teamList.length > 0 || ticket.team_id) && (
              <label className="flex flex-col gap-1">
                <span>{t("ticket.action.team")}</span>
                <Select
                  aria-label={t("ticket.action.team")}
                  size="sm"
                  options={teamOptions}
                  value={ticket.team_id ?? NO_TEAM}
                  disabled={pending}
                  onValueChange={(value) => onChange({ team_id: value === NO_TEAM ? null : value })}
                />
              </label>
            )
          : teamName && (
              <div className="flex flex-col gap-1">
                <span>{t("ticket.action.team")}</span>
                <span>{teamName}</span>
              </div>
            )}
      </fieldset>
      {mayReply && (
        <div className="flex flex-col gap-2 md:col-span-2">
          <span className="font-medium">{t("ticket.action.tags")}</span>
          <ul className="flex flex-wrap gap-1">
            {tags.map((name) => (
              <li key={name} className="inline-flex items-center gap-1 rounded-full bg-muted px-2 py-0.5 text-xs">
                {name}
                <button
                  type="button"
                  aria-label={t("ticket.action.removeTag", { tag: name })}
                  disabled={pending}
                  className="rounded-full outline-none focus-visible:ring-2 focus-visible:ring-ring/50"
                  onClick={() => onChange({ tags: tags.filter((other) => other !== name) })}
                >
                  <X aria-hidden className="size-3" />
                </button>
              </li>
            ))}
          </ul>
          {tags.length < TAG_LIMIT && (
            <form
              className="flex gap-2"
              onSubmit={(event) => {
                event.preventDefault();
                addTag();
              }}
            >
              <input
                aria-label={t("ticket.action.newTag")}
                placeholder={t("ticket.action.newTag")}
                value={tag}
                onChange={(event) => setTag(Array.from(event.target.value).slice(0, TAG_LENGTH).join(""))}
                className="h-8 rounded-md border bg-background px-2 text-sm outline-none focus-visible:ring-2 focus-visible:ring-ring/50"
              />
              <Button type="submit" size="sm" variant="outline" disabled={pending}>
                {t("ticket.action.addTag")}
              </Button>
            </form>
          )}
        </div>
      )}
    </section>
  );
}

interface TrashSettings {
  manual_purge?: boolean;
  allow_manual_purge?: boolean;
}

function PurgeDialog({ onCancel, onConfirm }: { onCancel: () => void; onConfirm: () => void }) {
  const { t } = useTranslation();
  const cancelRef = useRef<HTMLButtonElement>(null);
  const ref = useModal(cancelRef);
  return (
    <dialog
      ref={ref}
      role="alertdialog"
      aria-labelledby="purge-title"
      aria-describedby="purge-text"
      onCancel={(event) => {
        event.preventDefault();
        onCancel();
      }}
      className="m-auto max-w-md rounded-lg border bg-background p-5 text-foreground shadow-lg backdrop:bg-black/40"
    >
      <h2 id="purge-title" className="text-base font-semibold">
        {t("trash.purgeConfirmTitle")}
      </h2>
      <div id="purge-text" className="mt-2 text-sm text-muted-foreground">
        <p>{t("trash.purgeConfirmBody")}</p>
        <p className="mt-1">{t("trash.purgeArchive")}</p>
      </div>
      <div className="mt-4 flex justify-end gap-2">
        <Button ref={cancelRef} variant="outline" onClick={onCancel}>
          {t("notes.cancel")}
        </Button>
        <Button variant="destructive" onClick={onConfirm}>
          {t("trash.purge")}
        </Button>
      </div>
    </dialog>
  );
}

export interface TrashBannerProps {
  card: TicketCard;
  users: ReadonlyMap<string, DirectoryUser>;
  mayPurge: boolean;
  onRestored: (id: string) => void;
  onRemoved: (id: string) => void;
}

export function TrashBanner({ card, users, mayPurge, onRestored, onRemoved }: TrashBannerProps) {
  const { t, i18n } = useTranslation();
  const client = useQueryClient();
  const [confirming, setConfirming] = useState(false);
  const settings = getSettingsTrash.useQuery<TrashSettings>({ enabled: mayPurge, staleTime: 60_000 });
  const trash = card.ticket.trash!;
  const name = (trash.deleted_by && users.get(trash.deleted_by)?.name) || t("trash.unknownUser");
  const manual = Boolean(settings.data?.manual_purge ?? settings.data?.allow_manual_purge);
  const ticket = card.ticket;

  const restore = async () => {
    await restoreTicket(client, { id: ticket.id, version: ticket.version }, t);
    if (!client.getQueryState(getTicketsByTicket.queryKey(ticket.id))?.error) onRestored(ticket.id);
  };

  const purge = async () => {
    setConfirming(false);
    const id = `ticket-purge:${ticket.id}`;
    toast.loading(t("trash.purging"), { id });
    try {
      await postTicketsByTicketPurge.fetch(ticket.id, { headers: { "If-Match": `"${ticket.version}"` } });
    } catch (error) {
      toast.error(ticketActionError(error, t), { id });
      refreshTicket(client, ticket.id);
      return;
    }
    toast.success(t("trash.purgedToast"), { id });
    markOwnDeletion(ticket.id);
    onRemoved(ticket.id);
    dropAndRefresh(client, ticket.id, "trash");
    client.removeQueries({ queryKey: getTicketsByTicket.queryKey(ticket.id), exact: true });
  };

  return (
    <div role="status" data-trash-banner className="flex flex-wrap items-center gap-2 rounded-md border border-amber-300 bg-amber-50 p-2 text-sm text-amber-950">
      <p className="flex-1">
        {t("trash.banner", {
          name,
          date: trash.deleted_at ? formatDateTime(trash.deleted_at, i18n.language) : "",
          purgeDate: trash.purge_at ? formatDateTime(trash.purge_at, i18n.language) : "",
        })}
      </p>
      {card.permissions.includes("reply") && (
        <Button size="sm" variant="outline" onClick={() => void restore()}>
          {t("trash.restore")}
        </Button>
      )}
      {mayPurge && manual && (
        <Button size="sm" variant="destructive" onClick={() => setConfirming(true)}>
          {t("trash.purge")}
        </Button>
      )}
      {confirming && <PurgeDialog onCancel={() => setConfirming(false)} onConfirm={() => void purge()} />}
    </div>
  );
}
