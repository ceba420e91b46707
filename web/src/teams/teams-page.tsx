// The teams settings page: the list of teams, an editor for one, and deleting with a question first.

import { useQueryClient } from "@tanstack/react-query";
import { Pencil, Trash2 } from "lucide-react";
import { useId, useState } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "@/app-shell/toast";
import { useUsersDirectory } from "@/app-shell/users";
import { deleteTeamsByTeam, getTeams, postTeams, putTeamsByTeam, randomUuid } from "@/public";
import { Button, Field, Input, Spinner } from "@/ui";
import { teamErrorKey, teamNameMax } from "./errors";

export interface Team {
  id: string;
  version: number;
  name: string;
  member_ids: readonly string[];
}

interface TeamsAnswer {
  teams?: readonly Team[];
}

type EditorMode = { kind: "none" } | { kind: "new" } | { kind: "team"; team: Team };

function useTeamsRefresh() {
  const client = useQueryClient();
  return () =>
    Promise.all([
      client.invalidateQueries({ queryKey: getTeams.queryKey() }),
      client.invalidateQueries({ queryKey: ["/teams/names"] }),
    ]);
}

export function TeamEditor({ team, onClose }: { team: Team | null; onClose: () => void }) {
  const { t } = useTranslation();
  const users = useUsersDirectory();
  const refresh = useTeamsRefresh();
  const [name, setName] = useState(team?.name ?? "");
  const [members, setMembers] = useState<ReadonlySet<string>>(() => new Set(team?.member_ids ?? []));
  const membersId = useId();
  const create = postTeams.useMutation({ meta: { toastHandled: true } });
  const replace = putTeamsByTeam.useMutation({ meta: { toastHandled: true } });
  const saving = create.isPending || replace.isPending;
  const trimmed = name.trim();

  const save = async () => {
    // Members in the directory's order, so the same choice always makes the same body.
    const data = { name: trimmed, member_ids: users.list.map((user) => user.id).filter((id) => members.has(id)).concat([...members].filter((id) => !users.byId.has(id))) };
    const headers: Record<string, string> = { "Idempotency-Key": randomUuid() };
    try {
      if (team) await replace.mutateAsync({ id: team.id, data, init: { headers: { ...headers, "If-Match": `"${team.version}"` } } });
      else await create.mutateAsync({ data, init: { headers } });
      toast.success(t("teams.saved"));
      onClose();
    } catch (error) {
      toast.error(t(teamErrorKey(error)));
    } finally {
      await refresh();
    }
  };

  return (
    <form
      aria-label={team ? team.name : t("teams.new")}
      className="grid gap-4 rounded-lg border p-4"
      onSubmit={(event) => {
        event.preventDefault();
        if (!saving && trimmed !== "") void save();
      }}
    >
      <Field label={t("teams.name")}>
        <Input required maxLength={teamNameMax} value={name} onChange={(event) => setName(event.target.value)} />
      </Field>
      <fieldset className="grid gap-2" aria-describedby={`${membersId}-hint`}>
        <legend className="text-sm font-medium">{t("teams.members")}</legend>
        <p id={`${membersId}-hint`} className="text-xs text-muted-foreground">
          {t("teams.membersHint")}
        </p>
        <ul className="grid max-h-64 gap-1 overflow-y-auto rounded-md border p-2">
          {users.list.map((user) => (
            <li key={user.id}>
              <label className="flex items-center gap-2 text-sm">
                <input
                  type="checkbox"
                  checked={members.has(user.id)}
                  onChange={(event) => {
                    const next = new Set(members);
                    if (event.target.checked) next.add(user.id);
                    else next.delete(user.id);
                    setMembers(next);
                  }}
                />
                <span>{user.name}</span>
                <span className="text-muted-foreground">{user.email}</span>
              </label>
            </li>
          ))}
        </ul>
      </fieldset>
      <div className="flex gap-2">
        <Button type="submit" disabled={saving || trimmed === ""}>
          {saving && <Spinner />}
          {t("teams.save")}
        </Button>
        <Button type="button" variant="outline" onClick={onClose}>
          {t("groups.cancel")}
        </Button>
      </div>
    </form>
  );
}

function DeleteTeam({ team, onDone }: { team: Team; onDone: () => void }) {
  const { t } = useTranslation();
  const refresh = useTeamsRefresh();
  const remove = deleteTeamsByTeam.useMutation({ meta: { toastHandled: true } });
  const titleId = useId();
  const run = async () => {
    try {
      await remove.mutateAsync({ id: team.id, init: { headers: { "If-Match": `"${team.version}"`, "Idempotency-Key": randomUuid() } } });
      toast.success(t("teams.deleted"));
      onDone();
    } catch (error) {
      toast.error(t(teamErrorKey(error)));
    } finally {
      await refresh();
    }
  };
  return (
    <div role="alertdialog" aria-labelledby={titleId} className="grid gap-2 rounded-md border border-destructive/30 bg-destructive/5 p-3">
      <h3 id={titleId} className="text-sm font-medium">
        {t("teams.confirmTitle")}
      </h3>
      <p className="text-sm">{t("teams.confirm", { name: team.name })}</p>
      <div className="flex gap-2">
        <Button size="sm" variant="destructive" disabled={remove.isPending} onClick={() => void run()}>
          {t("teams.deleteConfirm")}
        </Button>
        <Button size="sm" variant="outline" autoFocus onClick={onDone}>
          {t("groups.cancel")}
        </Button>
      </div>
    </div>
  );
}

export function TeamsPage() {
  const { t } = useTranslation();
  const query = getTeams.useQuery<TeamsAnswer>();
  const users = useUsersDirectory();
  const [mode, setMode] = useState<EditorMode>({ kind: "none" });
  const [deleting, setDeleting] = useState<string | null>(null);
  const teams = Array.isArray(query.data?.teams) ? query.data.teams : [];
  const membersOf = (team: Team) =>
    team.member_ids.length === 0 ? t("teams.noMembers") : team.member_ids.map((id) => users.byId.get(id)?.name ?? "…").join(", ");

  return (
    <div className="mx-auto grid w-full max-w-3xl gap-4 p-6">
      <div className="grid gap-1">
        <h1 className="text-xl font-semibold">{t("teams.title")}</h1>
        <p className="text-sm text-muted-foreground">{t("teams.subtitle")}</p>
      </div>
      {mode.kind === "none" ? (
        <div>
          <Button onClick={() => setMode({ kind: "new" })}>{t("teams.new")}</Button>
        </div>
      ) : (
        <TeamEditor
          key={mode.kind === "team" ? mode.team.id : "new"}
          team={mode.kind === "team" ? mode.team : null}
          onClose={() => setMode({ kind: "none" })}
        />
      )}
      {query.isPending ? (
        <Spinner />
      ) : teams.length === 0 ? (
        <p className="text-sm text-muted-foreground">{t("teams.empty")}</p>
      ) : (
        <ul aria-label={t("teams.title")} className="grid gap-2">
          {teams.map((team) => (
            <li key={team.id} data-team={team.id} className="grid gap-2 rounded-md border p-3">
              <div className="flex items-start justify-between gap-2">
                <div className="min-w-0">
                  <div className="font-medium">{team.name}</div>
                  <div className="text-sm text-muted-foreground">{membersOf(team)}</div>
                </div>
                <div className="flex shrink-0 gap-1">
                  <Button size="icon-sm" variant="ghost" aria-label={t("teams.edit", { name: team.name })} title={t("teams.edit", { name: team.name })} onClick={() => setMode({ kind: "team", team })}>
                    <Pencil aria-hidden />
                  </Button>
                  <Button size="icon-sm" variant="ghost" aria-label={t("teams.delete", { name: team.name })} title={t("teams.delete", { name: team.name })} onClick={() => setDeleting(team.id)}>
                    <Trash2 aria-hidden />
                  </Button>
                </div>
              </div>
              {deleting === team.id && <DeleteTeam team={team} onDone={() => setDeleting(null)} />}
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
