// Who sees a group: its own access entries (changeable), those of its parent groups, and giving rights.

import { useQueries, useQueryClient } from "@tanstack/react-query";
import { X } from "lucide-react";
import { useId, useMemo, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "@/app-shell/toast";
import { useUsersDirectory, type DirectoryUser } from "@/app-shell/users";
import { deleteAcl, getAcl, putAcl, randomUuid } from "@/public";
import { Button, Select, Spinner, useModal } from "@/ui";
import { groupWithDescendants, useGroups, type TicketGroup } from "../data/groups";

export const permissionNames = ["read", "reply", "assign", "admin"] as const;
export type Permission = (typeof permissionNames)[number];

export interface AccessEntry {
  object_type: "ticket_group";
  object_id: string;
  subject_type: "user" | "team" | "role";
  subject_id?: string | null;
  subject_role?: string | null;
  permissions: Permission[];
}

/** Entries are told apart by their subject: its type, a colon and its id or role. */
export function subjectKey(entry: Pick<AccessEntry, "subject_type" | "subject_id" | "subject_role">): string {
  return `${entry.subject_type}:${entry.subject_type === "role" ? entry.subject_role : entry.subject_id}`;
}

/** The group's parents from the nearest upwards, stopping at a missing group or a repeat. */
export function ancestorsOf(group: TicketGroup, byId: ReadonlyMap<string, TicketGroup>): TicketGroup[] {
  const out: TicketGroup[] = [];
  const seen = new Set([group.id]);
  for (let id = group.parent_id; id && !seen.has(id); ) {
    const parent = byId.get(id);
    if (!parent) break;
    seen.add(id);
    out.push(parent);
    id = parent.parent_id;
  }
  return out;
}

/** The permissions in their fixed order. */
function ordered(permissions: Iterable<string>): Permission[] {
  const set = new Set(permissions);
  return permissionNames.filter((name) => set.has(name));
}

function aclKey(id: string) {
  return getAcl.queryKey({ object_type: "ticket_group", object_id: id });
}

interface AclAnswer {
  entries?: AccessEntry[];
}

function Who({ entry, users }: { entry: AccessEntry; users: ReadonlyMap<string, DirectoryUser> }) {
  const { t } = useTranslation();
  if (entry.subject_type === "role") return <>{t("groupAccess.role", { role: t(`role.${entry.subject_role}`, { defaultValue: entry.subject_role ?? "" }) })}</>;
  if (entry.subject_type === "team") return <>{t("groupAccess.team")}</>;
  const user = entry.subject_id ? users.get(entry.subject_id) : undefined;
  if (!user) return <>{t("groupAccess.unknown")}</>;
  return (
    <>
      {user.name} <span className="text-muted-foreground">{user.email}</span>
    </>
  );
}

function PermissionBoxes({ value, disabled, onChange }: { value: readonly Permission[]; disabled: boolean; onChange: (next: Permission[]) => void }) {
  const { t } = useTranslation();
  return (
    <div role="group" aria-label={t("groupAccess.permissions")} className="flex flex-wrap gap-3">
      {permissionNames.map((name) => (
        <label key={name} className="flex items-center gap-1.5 text-sm">
          <input
            type="checkbox"
            checked={value.includes(name)}
            disabled={disabled}
            onChange={(event) => onChange(ordered(event.target.checked ? [...value, name] : value.filter((entry) => entry !== name)))}
          />
          {t(`groupAccess.permission.${name}`)}
        </label>
      ))}
    </div>
  );
}

export interface GroupAccessDialogProps {
  group: TicketGroup;
  onClose: () => void;
}

export function GroupAccessDialog({ group, onClose }: GroupAccessDialogProps) {
  const { t } = useTranslation();
  const client = useQueryClient();
  const groups = useGroups();
  const users = useUsersDirectory();
  const close = useRef<HTMLButtonElement>(null);
  const dialog = useModal(close);
  const titleId = useId();
  const personId = useId();
  const byId = useMemo(() => new Map(groups.flat.map((entry) => [entry.group.id, entry.group])), [groups.flat]);
  const ancestors = useMemo(() => ancestorsOf(group, byId), [group, byId]);
  const subgroups = groupWithDescendants(groups.tree, group.id).size - 1;
  const targets = [group, ...ancestors];
  const answers = useQueries({
    queries: targets.map((target) => ({
      queryKey: aclKey(target.id),
      queryFn: ({ signal }: { signal: AbortSignal }) => getAcl.fetch<AclAnswer>({ object_type: "ticket_group", object_id: target.id }, { signal }),
      meta: { toastHandled: true },
    })),
  });
  const loading = answers.some((answer) => answer.isPending);
  const failed = answers.some((answer) => answer.isError);
  const own = answers[0]?.data?.entries ?? [];
  const [busy, setBusy] = useState(false);
  // The boxes of an entry being sent show the new choice until the entries have been read again.
  const [pending, setPending] = useState<{ key: string; permissions: Permission[] } | null>(null);
  const [person, setPerson] = useState("");
  const [newPermissions, setNewPermissions] = useState<Permission[]>(["read", "reply", "assign"]);

  const send = async (entry: Omit<AccessEntry, "permissions">, permissions: Permission[]): Promise<boolean> => {
    const subject: Record<string, string> = { object_type: "ticket_group", object_id: group.id, subject_type: entry.subject_type };
    if (entry.subject_type === "role") subject.subject_role = entry.subject_role ?? "";
    else subject.subject_id = entry.subject_id ?? "";
    const init = { headers: { "Idempotency-Key": randomUuid() } };
    setBusy(true);
    setPending({ key: subjectKey(entry), permissions });
    try {
      if (permissions.length === 0) await deleteAcl.fetch(subject, init);
      else await putAcl.fetch({ ...subject, permissions }, init);
      return true;
    } catch {
      toast.error(t("groupAccess.failed"));
      return false;
    } finally {
      await client.invalidateQueries({ queryKey: aclKey(group.id), exact: true });
      setBusy(false);
      setPending(null);
    }
  };

  const taken = new Set(own.map(subjectKey));
  const choices = users.list.filter((user) => !user.disabled && user.status !== "disabled" && !taken.has(`user:${user.id}`));
  const options = [
    { value: "choose", label: t("groupAccess.choose") },
    ...choices.map((user) => ({ value: user.id, label: `${user.name} — ${user.email}` })),
  ];

  return (
    <dialog
      ref={dialog}
      aria-labelledby={titleId}
      onCancel={(event) => {
        event.preventDefault();
        onClose();
      }}
      className="m-auto w-[min(36rem,calc(100vw-2rem))] rounded-lg border bg-background p-0 text-foreground shadow-lg backdrop:bg-black/40"
    >
      <div className="grid max-h-[85dvh] gap-4 overflow-y-auto p-5">
        <div className="flex items-start justify-between gap-3">
          <h2 id={titleId} className="text-lg font-semibold">
            {t("groupAccess.title", { name: group.name })}
          </h2>
          <button
            ref={close}
            type="button"
            aria-label={t("forward.close")}
            title={t("forward.close")}
            onClick={onClose}
            className="rounded-md p-1 text-muted-foreground outline-none hover:bg-muted focus-visible:ring-2 focus-visible:ring-ring/50"
          >
            <X aria-hidden className="size-4" />
          </button>
        </div>
        <p className="text-sm text-muted-foreground">
          {t("groupAccess.scope", { count: subgroups })} {t("groupAccess.admins")}
        </p>
        {loading ? (
          <Spinner />
        ) : failed ? (
          <p role="alert" className="text-sm text-destructive">
            {t("groupAccess.loadFailed")}
          </p>
        ) : (
          <>
            <section className="grid gap-2">
              <h3 className="text-sm font-medium">{t("groupAccess.granted")}</h3>
              {own.length === 0 ? (
                <p className="text-sm text-muted-foreground">{t("groupAccess.nobody")}</p>
              ) : (
                <ul aria-label={t("groupAccess.granted")} className="grid gap-2">
                  {own.map((entry) => (
                    <li key={subjectKey(entry)} data-access-entry={subjectKey(entry)} className="grid gap-1.5 rounded-md border p-2">
                      <div className="text-sm">
                        <Who entry={entry} users={users.byId} />
                      </div>
                      <div className="flex flex-wrap items-center justify-between gap-2">
                        <PermissionBoxes
                          value={pending?.key === subjectKey(entry) ? pending.permissions : ordered(entry.permissions ?? [])}
                          disabled={busy} onChange={(next) => void send(entry, next)} />
                        <Button size="sm" variant="outline" disabled={busy} onClick={() => void send(entry, [])}>
                          {t("groupAccess.revoke")}
                        </Button>
                      </div>
                    </li>
                  ))}
                </ul>
              )}
            </section>
            {ancestors.some((_, index) => (answers[index + 1]?.data?.entries ?? []).length > 0) && (
              <section className="grid gap-2">
                <h3 className="text-sm font-medium">{t("groupAccess.inherited")}</h3>
                <ul className="grid gap-1 text-sm">
                  {ancestors.flatMap((ancestor, index) =>
                    (answers[index + 1]?.data?.entries ?? []).map((entry) => (
                      <li key={`${ancestor.id}:${subjectKey(entry)}`}>
                        <Who entry={entry} users={users.byId} />
                        {" · "}
                        {ordered(entry.permissions ?? []).map((name) => t(`groupAccess.permission.${name}`)).join(", ")}
                        {" · "}
                        {t("groupAccess.from", { name: ancestor.name })}
                      </li>
                    )),
                  )}
                </ul>
              </section>
            )}
            <section className="grid gap-2">
              <h3 className="text-sm font-medium">{t("groupAccess.add")}</h3>
              <label htmlFor={personId} className="text-xs font-medium">
                {t("groupAccess.person")}
              </label>
              <Select id={personId} aria-label={t("groupAccess.person")} options={options} value={person || "choose"} disabled={busy} onValueChange={(value) => setPerson(value === "choose" ? "" : value)} />
              <PermissionBoxes value={newPermissions} disabled={busy} onChange={setNewPermissions} />
              <div>
                <Button
                  size="sm"
                  disabled={busy || person === "" || newPermissions.length === 0}
                  onClick={async () => {
                    if (await send({ object_type: "ticket_group", object_id: group.id, subject_type: "user", subject_id: person }, newPermissions)) setPerson("");
                  }}
                >
                  {t("groupAccess.grant")}
                </Button>
              </div>
            </section>
          </>
        )}
      </div>
    </dialog>
  );
}
