// The groups settings page: the tree of ticket groups, made, renamed, moved and deleted in place.

import { useQueryClient, type Query } from "@tanstack/react-query";
import { Check, Folder, Pencil, Trash2, X } from "lucide-react";
import { useId, useState } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "@/app-shell/toast";
import { useGroups, type TicketGroup } from "@/inbox";
import { deleteTicketGroupsByGroup, getTicketGroups, patchTicketGroupsByGroup, postTicketGroups } from "@/public";
import { Alert, Button, Field, Input, Select, Spinner } from "@/ui";
import { groupErrorKey, groupNameMax, groupNameTooLong } from "./errors";
import { moveTargets } from "./groups-rules";

/** The menu value of the top level (the kit's menu takes no empty value). */
const topLevel = "top";

function isTicketQuery(query: Query): boolean {
  const head = query.queryKey[0];
  return head === "/tickets" || (typeof head === "string" && head.startsWith("/tickets/"));
}

/** After a change: the group tree and every ticket query are read again. */
function useGroupsRefresh() {
  const client = useQueryClient();
  return () =>
    Promise.all([
      client.invalidateQueries({ queryKey: getTicketGroups.queryKey() }),
      client.invalidateQueries({ predicate: isTicketQuery }),
    ]);
}

function useGroupChange() {
  const { t } = useTranslation();
  const refresh = useGroupsRefresh();
  const patch = patchTicketGroupsByGroup.useMutation();
  const remove = deleteTicketGroupsByGroup.useMutation();
  const [error, setError] = useState<string | null>(null);
  const run = async (send: () => Promise<unknown>): Promise<boolean> => {
    setError(null);
    try {
      await send();
    } catch (failure) {
      setError(t(groupErrorKey(failure)));
      return false;
    }
    toast.success(t("groups.saved"));
    await refresh();
    return true;
  };
  return {
    error,
    busy: patch.isPending || remove.isPending,
    rename: (id: string, name: string) => run(() => patch.mutateAsync({ id, data: { name } })),
    move: (id: string, parent: string | null) => run(() => patch.mutateAsync({ id, data: { parent_id: parent } })),
    remove: (id: string) => run(() => remove.mutateAsync({ id })),
  };
}

function NameTooLong() {
  const { t } = useTranslation();
  return t("groups.error.nameTooLong", { max: groupNameMax });
}

function GroupRow({ group, depth, options }: { group: TicketGroup; depth: number; options: { value: string; label: string; depth?: number }[] }) {
  const { t } = useTranslation();
  const change = useGroupChange();
  const [renaming, setRenaming] = useState(false);
  const [name, setName] = useState(group.name);
  const [confirming, setConfirming] = useState(false);
  const confirmId = useId();
  const tooLong = groupNameTooLong(name);
  const trimmed = name.trim();

  return (
    <li data-group={group.id} className="grid gap-2 rounded-md py-1.5 pe-2" style={{ paddingInlineStart: depth * 20 + 16 }}>
      <div className="flex flex-wrap items-center gap-2">
        <Folder aria-hidden className="size-4 shrink-0 text-muted-foreground" />
        {renaming ? (
          <form
            className="flex min-w-0 flex-1 items-start gap-1"
            onSubmit={async (event) => {
              event.preventDefault();
              if (trimmed === "" || tooLong || change.busy) return;
              if (await change.rename(group.id, trimmed)) setRenaming(false);
            }}
          >
            <Field className="min-w-0 flex-1" error={tooLong ? <NameTooLong /> : undefined}>
              <Input aria-label={t("groups.rename")} value={name} autoFocus onChange={(event) => setName(event.target.value)} className="h-8" />
            </Field>
            <Button type="submit" size="icon-sm" variant="ghost" aria-label={t("groups.save")} title={t("groups.save")} disabled={trimmed === "" || tooLong || change.busy}>
              <Check aria-hidden />
            </Button>
            <Button
              type="button"
              size="icon-sm"
              variant="ghost"
              aria-label={t("groups.cancel")}
              title={t("groups.cancel")}
              onClick={() => {
                setRenaming(false);
                setName(group.name);
              }}
            >
              <X aria-hidden />
            </Button>
          </form>
        ) : (
          <span className="min-w-0 flex-1 truncate text-sm">{group.name}</span>
        )}
        <Select
          size="sm"
          className="w-48"
          aria-label={t("groups.move", { name: group.name })}
          options={options}
          value={group.parent_id ?? topLevel}
          disabled={change.busy}
          onValueChange={(value) => void change.move(group.id, value === topLevel ? null : value)}
        />
        {!renaming && (
          <Button size="icon-sm" variant="ghost" aria-label={t("groups.rename")} title={t("groups.rename")} onClick={() => setRenaming(true)}>
            <Pencil aria-hidden />
          </Button>
        )}
        <Button size="icon-sm" variant="ghost" aria-label={t("groups.delete", { name: group.name })} title={t("groups.delete", { name: group.name })} onClick={() => setConfirming(true)}>
          <Trash2 aria-hidden />
        </Button>
      </div>
      {confirming && (
        <div role="alertdialog" aria-describedby={confirmId} aria-label={t("groups.delete", { name: group.name })} className="grid gap-2 rounded-md border border-destructive/30 bg-destructive/5 p-3">
          <p id={confirmId} className="text-sm">
            {t("groups.confirmDelete", { name: group.name })}
          </p>
          <div className="flex gap-2">
            <Button
              size="sm"
              variant="destructive"
              disabled={change.busy}
              onClick={async () => {
                if (await change.remove(group.id)) setConfirming(false);
              }}
            >
              {t("groups.deleteConfirm")}
            </Button>
            <Button size="sm" variant="outline" autoFocus onClick={() => setConfirming(false)}>
              {t("groups.cancel")}
            </Button>
          </div>
        </div>
      )}
      {change.error && <Alert tone="error">{change.error}</Alert>}
    </li>
  );
}

function CreateGroup({ options }: { options: { value: string; label: string; depth?: number }[] }) {
  const { t } = useTranslation();
  const refresh = useGroupsRefresh();
  const create = postTicketGroups.useMutation();
  const [name, setName] = useState("");
  const [parent, setParent] = useState(topLevel);
  const [error, setError] = useState<string | null>(null);
  const parentId = useId();
  const trimmed = name.trim();
  const tooLong = groupNameTooLong(name);
  const disabled = trimmed === "" || tooLong || create.isPending;

  return (
    <form
      className="grid gap-3 rounded-lg border p-4"
      onSubmit={async (event) => {
        event.preventDefault();
        if (disabled) return;
        setError(null);
        try {
          await create.mutateAsync({ data: { name: trimmed, parent_id: parent === topLevel ? null : parent } });
        } catch (failure) {
          setError(t(groupErrorKey(failure)));
          return;
        }
        setName("");
        toast.success(t("groups.saved"));
        await refresh();
      }}
    >
      <div className="grid gap-3 sm:grid-cols-[1fr_14rem_auto] sm:items-start">
        <Field label={t("groups.new.name")} error={tooLong ? <NameTooLong /> : undefined}>
          <Input placeholder={t("groups.new.name")} value={name} onChange={(event) => setName(event.target.value)} />
        </Field>
        <div className="grid gap-1.5">
          <label htmlFor={parentId} className="text-sm leading-none font-medium">
            {t("groups.new.parent")}
          </label>
          <Select id={parentId} aria-label={t("groups.new.parent")} options={options} value={parent} onValueChange={setParent} />
        </div>
        <Button type="submit" size="form" className="sm:mt-5" disabled={disabled}>
          {create.isPending && <Spinner />}
          {t("groups.new.add")}
        </Button>
      </div>
      {error && <Alert tone="error">{error}</Alert>}
    </form>
  );
}

export function GroupsPage() {
  const { t } = useTranslation();
  const groups = useGroups();
  const top = { value: topLevel, label: t("groups.new.top") };
  const all = [top, ...groups.flat.map((entry) => ({ value: entry.group.id, label: entry.group.name, depth: entry.depth }))];

  return (
    <div className="mx-auto grid w-full max-w-3xl gap-4 p-6">
      <div className="grid gap-1">
        <h1 className="text-xl font-semibold">{t("groups.title")}</h1>
        <p className="text-sm text-muted-foreground">{t("groups.subtitle")}</p>
      </div>
      <CreateGroup options={all} />
      {groups.isPending ? (
        <Spinner />
      ) : groups.flat.length === 0 ? (
        <p className="text-sm text-muted-foreground">{t("groups.empty")}</p>
      ) : (
        <ul aria-label={t("groups.title")} className="grid gap-0.5">
          {groups.flat.map((entry) => (
            <GroupRow
              key={entry.group.id}
              group={entry.group}
              depth={entry.depth}
              options={[top, ...moveTargets(groups.tree, groups.flat, entry.group.id).map((target) => ({ value: target.group.id, label: target.group.name, depth: target.depth }))]}
            />
          ))}
        </ul>
      )}
    </div>
  );
}
