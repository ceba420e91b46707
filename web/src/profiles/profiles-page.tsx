import { useMutation, useQueryClient } from "@tanstack/react-query";
import { Copy, Eye, Lock, Pencil, Trash2 } from "lucide-react";
import { useState, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { toast, useSettledRights } from "@/app-shell";
import type { SessionUser } from "@/start/session";
import {
  deleteProfilesByProfile,
  getProfiles,
  getProfilesMine,
  postProfiles,
  putProfilesByProfile,
  putProfilesByProfileUsers,
  randomUuid,
} from "@/public";
import { Button, Spinner } from "@/ui";
import {
  builtinDraft,
  draftOf,
  duplicateDraft,
  newDraft,
  profileErrorCode,
  profileErrorKey,
  saveProfile,
  type Profile,
  type ProfileDraft,
  type ProfilesAnswer,
  type SaveRequests,
} from "./model";
import { ProfileEditor } from "./profile-editor";

const profilesKey = getProfiles.queryKey();
const mineKey = getProfilesMine.queryKey();

type Mode =
  | { kind: "none" }
  | { kind: "new"; draft: ProfileDraft }
  | { kind: "edit"; id: string; version: number; draft: ProfileDraft }
  | { kind: "builtin"; draft: ProfileDraft };

const ifMatch = (version: number) => `"${version}"`;

export const saveRequests: SaveRequests = {
  create: (body) => postProfiles.fetch<Profile>(body, { headers: { "Idempotency-Key": randomUuid() } }),
  replace: (target, body) =>
    putProfilesByProfile.fetch<Profile>(target.id, body, {
      headers: { "If-Match": ifMatch(target.version), "Idempotency-Key": randomUuid() },
    }),
  setUsers: (id, userIds) =>
    putProfilesByProfileUsers.fetch(id, { user_ids: userIds }, { headers: { "Idempotency-Key": randomUuid() } }),
};

function IconButton({ label, onClick, children }: { label: string; onClick: () => void; children: ReactNode }) {
  return (
    <Button type="button" variant="ghost" size="icon-sm" aria-label={label} title={label} onClick={onClick}>
      {children}
    </Button>
  );
}

/** The rights profiles page: the built-in role profiles, the company's profiles, and one editor at a time. */
export function ProfilesPage({ user }: { user: SessionUser }) {
  const { t } = useTranslation();
  const client = useQueryClient();
  const { rights, settled } = useSettledRights(user.role);
  const allowed = settled && rights.holds("profiles.edit");
  const list = getProfiles.useQuery<ProfilesAnswer>({ enabled: allowed, staleTime: 60_000 });
  const [mode, setMode] = useState<Mode>({ kind: "none" });
  // Bumped to show a fresh editor (a stale one reopened with the latest version).
  const [session, setSession] = useState(0);
  const [confirming, setConfirming] = useState<string | null>(null);

  const items = list.data?.items ?? [];
  const catalogue = list.data?.catalogue ?? [];
  const builtin = list.data?.builtin ?? [];
  const roleName = (role: string) => t(`role.${role}`, { defaultValue: role });

  const refresh = () =>
    Promise.all([
      client.invalidateQueries({ queryKey: profilesKey, exact: true }),
      client.invalidateQueries({ queryKey: mineKey, exact: true }),
    ]);

  /** After a version conflict: the open editor and the pending confirmation show the latest version, or close. */
  const reopenLatest = () => {
    const latest = client.getQueryData<ProfilesAnswer>(profilesKey)?.items ?? [];
    setMode((open) => {
      if (open.kind !== "edit") return open;
      const found = latest.find((item) => item.id === open.id);
      return found ? { kind: "edit", id: found.id, version: found.version, draft: draftOf(found) } : { kind: "none" };
    });
    setSession((n) => n + 1);
    setConfirming((id) => (id !== null && latest.some((item) => item.id === id) ? id : null));
  };

  const failed = async (failure: unknown) => {
    toast.error(t(profileErrorKey(failure)));
    await refresh();
    if (profileErrorCode(failure) === "version_conflict") reopenLatest();
  };

  const save = useMutation({
    meta: { toastHandled: true },
    mutationFn: async (open: Mode) => {
      if (open.kind !== "new" && open.kind !== "edit") return;
      const target = open.kind === "edit" ? { id: open.id, version: open.version } : null;
      await saveProfile(target, open.draft, saveRequests, (written) => {
        // From now on the editor edits what exists: a second Save replaces it instead of creating it again.
        setMode((current) =>
          current.kind === "new" || (current.kind === "edit" && current.id === written.id)
            ? { kind: "edit", id: written.id, version: written.version, draft: current.draft }
            : current,
        );
        client.setQueryData<ProfilesAnswer>(profilesKey, (answer) =>
          answer
            ? { ...answer, items: [...(answer.items ?? []).filter((item) => item.id !== written.id), written] }
            : answer,
        );
      });
    },
    onSuccess: async () => {
      toast.success(t("profiles.saved"));
      setMode({ kind: "none" });
      await refresh();
    },
    onError: failed,
  });

  const remove = useMutation({
    meta: { toastHandled: true },
    mutationFn: (profile: Profile) =>
      deleteProfilesByProfile.fetch(profile.id, {
        headers: { "If-Match": ifMatch(profile.version), "Idempotency-Key": randomUuid() },
      }),
    onSuccess: async () => {
      toast.success(t("profiles.deleted"));
      setConfirming(null);
      await refresh();
    },
    onError: failed,
  });

  // The editor starts again from the profile whenever its version changes on the server.
  const shownVersion = mode.kind === "edit" ? items.find((item) => item.id === mode.id)?.version : undefined;
  if (mode.kind === "edit" && shownVersion !== undefined && shownVersion !== mode.version && !save.isPending) {
    const latest = items.find((item) => item.id === mode.id)!;
    setMode({ kind: "edit", id: latest.id, version: latest.version, draft: draftOf(latest) });
    setSession((n) => n + 1);
  }

  if (!settled || (allowed && list.isPending)) {
    return (
      <div role="status" className="flex justify-center p-6 text-muted-foreground">
        <Spinner className="size-5" />
      </div>
    );
  }
  if (!allowed) return null;

  const open = (next: Mode) => {
    setMode(next);
    setSession((n) => n + 1);
    setConfirming(null);
  };
  const pending = confirming === null ? undefined : items.find((item) => item.id === confirming);

  return (
    <div className="mx-auto grid w-full max-w-4xl gap-6 p-6">
      <div className="flex flex-wrap items-start justify-between gap-3">
        <div className="grid gap-1">
          <h1 className="text-xl font-semibold">{t("profiles.title")}</h1>
          <p className="text-sm text-muted-foreground">{t("profiles.subtitle")}</p>
        </div>
        {mode.kind === "none" && <Button onClick={() => open({ kind: "new", draft: newDraft() })}>{t("profiles.new")}</Button>}
      </div>

      {mode.kind !== "none" && (
        <ProfileEditor
          key={session}
          draft={mode.draft}
          onDraftChange={(draft) => setMode((current) => (current.kind === "none" ? current : { ...current, draft }))}
          catalogue={catalogue}
          readOnly={mode.kind === "builtin"}
          saving={save.isPending}
          onSave={() => save.mutate(mode)}
          onCancel={() => setMode({ kind: "none" })}
        />
      )}

      <ul aria-label={t("profiles.title")} className="grid gap-2">
        {builtin.map((entry) => {
          const name = roleName(entry.role);
          const draft = () => builtinDraft(entry, name);
          return (
            <li key={`builtin-${entry.role}`} className="flex items-center gap-3 rounded-lg border px-4 py-2">
              <Lock aria-hidden className="size-4 text-muted-foreground" />
              <div className="grid min-w-0 flex-1">
                <span className="font-medium">{name}</span>
                <span className="text-xs text-muted-foreground">{t("profiles.builtin")}</span>
              </div>
              <IconButton label={t("profiles.view", { name })} onClick={() => open({ kind: "builtin", draft: draft() })}>
                <Eye aria-hidden />
              </IconButton>
              <IconButton
                label={t("profiles.duplicate", { name })}
                onClick={() => open({ kind: "new", draft: duplicateDraft(draft(), t("profiles.copyOf", { name })) })}
              >
                <Copy aria-hidden />
              </IconButton>
            </li>
          );
        })}
        {items.map((profile) => (
          <li key={profile.id} className="grid gap-2 rounded-lg border px-4 py-2">
            <div className="flex items-center gap-3">
              <div className="grid min-w-0 flex-1">
                <span className="truncate font-medium">{profile.name}</span>
                <span className="text-xs text-muted-foreground">
                  {t("profiles.summary", { rights: profile.rights?.length ?? 0, users: profile.user_ids?.length ?? 0 })}
                </span>
              </div>
              <IconButton
                label={t("profiles.edit", { name: profile.name })}
                onClick={() => open({ kind: "edit", id: profile.id, version: profile.version, draft: draftOf(profile) })}
              >
                <Pencil aria-hidden />
              </IconButton>
              <IconButton
                label={t("profiles.duplicate", { name: profile.name })}
                onClick={() =>
                  open({ kind: "new", draft: duplicateDraft(draftOf(profile), t("profiles.copyOf", { name: profile.name })) })
                }
              >
                <Copy aria-hidden />
              </IconButton>
              <IconButton label={t("profiles.delete", { name: profile.name })} onClick={() => setConfirming(profile.id)}>
                <Trash2 aria-hidden />
              </IconButton>
            </div>
            {pending?.id === profile.id && (
              <div role="alertdialog" aria-label={t("profiles.confirmTitle")} className="flex flex-wrap items-center gap-2 rounded-md border bg-muted/50 p-3">
                <p className="flex-1 text-sm">{t("profiles.confirm", { name: profile.name })}</p>
                <Button variant="destructive" disabled={remove.isPending} onClick={() => remove.mutate(pending)}>
                  {t("profiles.deleteConfirm")}
                </Button>
                <Button variant="outline" disabled={remove.isPending} onClick={() => setConfirming(null)}>
                  {t("groups.cancel")}
                </Button>
              </div>
            )}
          </li>
        ))}
      </ul>
    </div>
  );
}
