import { useMutation, useQueryClient } from "@tanstack/react-query";
import { Ellipsis } from "lucide-react";
import { useEffect, useId, useRef, useState, type FormEvent } from "react";
import { useTranslation } from "react-i18next";
import {
  MenuContent,
  MenuItem,
  MenuRadioGroup,
  MenuRadioItem,
  MenuRoot,
  MenuSeparator,
  MenuTrigger,
  initialsOf,
  toast,
  useSettledRights,
} from "@/app-shell";
import { profileErrorKey, type ProfilesAnswer } from "@/profiles";
import {
  deleteInvitationsByInvitation,
  getInvitations,
  getProfiles,
  getUsers,
  postInvitations,
  postUsersByUserDisable,
  postUsersByUserEnable,
  putUsersByUserProfile,
  putUsersByUserRole,
  randomUuid,
} from "@/public";
import type { SessionUser } from "@/start/session";
import { Alert, Button, Field, Input, Select, Spinner, buttonClasses, cn, formatDateTime, useModal } from "@/ui";
import {
  assignableRoles,
  heirsOf,
  inviteErrorOf,
  inviteLanguageOf,
  inviteLanguages,
  isDisabled,
  isEmailAddress,
  memberControls,
  staffErrorKey,
  type Invitation,
  type Member,
} from "./model";

const usersPrefix = ["/users"];
const invitationsKey = getInvitations.queryKey();
const profilesKey = getProfiles.queryKey();
const nobody = "nobody";
const roleProfile = "role";

const keyed = () => ({ headers: { "Idempotency-Key": randomUuid() } });

interface InviteVars {
  email: string;
  role: string;
  language: string;
}

/** Invitations share one request state: every invite and revoke button waits while one runs. */
function useInvitationRequests() {
  const client = useQueryClient();
  const refresh = () => client.invalidateQueries({ queryKey: invitationsKey, exact: true });
  const invite = useMutation({
    mutationFn: (vars: InviteVars) => postInvitations.fetch<{ email?: string }>(vars, keyed()),
    onSettled: refresh,
  });
  const revoke = useMutation({
    mutationFn: (id: string) => deleteInvitationsByInvitation.fetch(id, keyed()),
    onSettled: refresh,
  });
  return { invite, revoke, busy: invite.isPending || revoke.isPending };
}

type Requests = ReturnType<typeof useInvitationRequests>;

function InviteForm({ myRole, requests }: { myRole: string; requests: Requests }) {
  const { t, i18n } = useTranslation();
  const [email, setEmail] = useState("");
  const [role, setRole] = useState("agent");
  const [language, setLanguage] = useState(() => inviteLanguageOf(i18n.language));
  const [fieldError, setFieldError] = useState<string | null>(null);
  const [alert, setAlert] = useState<string | null>(null);
  const [sentTo, setSentTo] = useState<string | null>(null);
  const roles = assignableRoles(myRole).map((value) => ({ value, label: t(`role.${value}`) }));
  const languages = inviteLanguages.map((value) => ({ value, label: t(`people.language.${value}`) }));
  const emailId = useId();

  const submit = (event: FormEvent) => {
    event.preventDefault();
    const address = email.trim();
    if (!isEmailAddress(address)) {
      setFieldError("signup.email.invalid");
      return;
    }
    setAlert(null);
    requests.invite.mutate(
      { email: address, role, language },
      {
        onSuccess: (answer) => {
          setSentTo(answer?.email ?? address);
          setEmail("");
        },
        onError: (failure) => {
          setSentTo(null);
          const shown = inviteErrorOf(failure);
          if ("field" in shown) setFieldError(shown.field);
          else setAlert(shown.alert);
        },
      },
    );
  };

  return (
    <section aria-labelledby={`${emailId}-title`} className="grid gap-3 rounded-lg border p-4">
      <h2 id={`${emailId}-title`} className="text-base font-semibold">
        {t("people.invite.title")}
      </h2>
      <form className="grid items-start gap-3 sm:grid-cols-[2fr_1fr_1fr_auto]" onSubmit={submit} noValidate>
        <Field label={t("people.invite.email")} error={fieldError ? t(fieldError) : undefined}>
          <Input
            id={emailId}
            type="email"
            autoComplete="off"
            value={email}
            onChange={(event) => {
              setEmail(event.target.value);
              setFieldError(null);
            }}
          />
        </Field>
        <Field label={t("people.invite.role")}>
          <Select options={roles} value={role} onValueChange={setRole} />
        </Field>
        <Field label={t("people.invite.language")}>
          <Select options={languages} value={language} onValueChange={(value) => setLanguage(inviteLanguageOf(value))} />
        </Field>
        <Button type="submit" className="sm:mt-5.5" disabled={requests.invite.isPending}>
          {requests.invite.isPending && <Spinner />}
          {t("people.invite.submit")}
        </Button>
      </form>
      {sentTo !== null && (
        <Alert tone="success" title={t("people.invite.sent", { email: sentTo })}>
          {t("people.invite.sentHint")}
        </Alert>
      )}
      {alert !== null && <Alert tone="error">{t(alert)}</Alert>}
    </section>
  );
}

function PendingInvitations({ requests }: { requests: Requests }) {
  const { t, i18n } = useTranslation();
  const list = getInvitations.useQuery<{ invitations?: Invitation[] }>();
  const [revokeFailed, setRevokeFailed] = useState(false);
  const titleId = useId();
  const invitations = list.data?.invitations ?? [];

  if (list.isPending) {
    return (
      <div role="status" className="flex justify-center p-4 text-muted-foreground">
        <Spinner className="size-5" />
      </div>
    );
  }
  if (list.isError) return <Alert tone="error">{t("people.error.loadFailed")}</Alert>;
  if (invitations.length === 0) return null;

  const resend = (invitation: Invitation) =>
    requests.invite.mutate({ email: invitation.email, role: invitation.role, language: inviteLanguageOf(i18n.language) });
  const revoke = (invitation: Invitation) => {
    setRevokeFailed(false);
    requests.revoke.mutate(invitation.id, {
      onSuccess: () => toast.success(t("people.pending.revoked")),
      onError: () => setRevokeFailed(true),
    });
  };

  return (
    <section aria-labelledby={titleId} className="grid gap-3">
      <h2 id={titleId} className="text-base font-semibold">
        {t("people.pending.title")}
      </h2>
      {revokeFailed && <Alert tone="error">{t("people.error.revokeFailed")}</Alert>}
      <ul className="grid gap-2">
        {invitations.map((invitation) => (
          <li key={invitation.id} className="flex flex-wrap items-center gap-3 rounded-lg border px-4 py-2">
            <div className="grid min-w-0 flex-1">
              <span className="truncate">{invitation.email}</span>
              <span className="text-xs text-muted-foreground">
                {t(`role.${invitation.role}`, { defaultValue: invitation.role })}
                {" · "}
                {invitation.status === "expired"
                  ? t("people.pending.expired")
                  : t("people.pending.until", { date: formatDateTime(invitation.expires_at ?? "", i18n.language) })}
              </span>
            </div>
            <Button
              variant="outline"
              size="sm"
              aria-label={t("people.pending.resendFor", { email: invitation.email })}
              disabled={requests.busy}
              onClick={() => resend(invitation)}
            >
              {t("people.pending.resend")}
            </Button>
            <Button
              variant="outline"
              size="sm"
              aria-label={t("people.pending.revokeFor", { email: invitation.email })}
              disabled={requests.busy}
              onClick={() => revoke(invitation)}
            >
              {t("people.pending.revoke")}
            </Button>
          </li>
        ))}
      </ul>
    </section>
  );
}

/** The profile a member works with: "Role profile" or one of the company's profiles. */
export function ProfileAssignMenu({ member, profiles }: { member: Member; profiles: NonNullable<ProfilesAnswer["items"]> }) {
  const { t } = useTranslation();
  const client = useQueryClient();
  const current = profiles.find((profile) => profile.user_ids?.includes(member.id))?.id ?? roleProfile;
  const change = useMutation({
    meta: { toastHandled: true },
    mutationFn: (profileId: string | null) => putUsersByUserProfile.fetch(member.id, { profile_id: profileId }, keyed()),
    onSuccess: () => toast.success(t("profiles.assigned", { name: member.name })),
    onError: (failure) => toast.error(t(profileErrorKey(failure))),
    onSettled: () => client.invalidateQueries({ queryKey: profilesKey, exact: true }),
  });
  const options = [
    { value: roleProfile, label: t("profiles.roleProfile") },
    ...profiles.map((profile) => ({ value: profile.id, label: profile.name })),
  ];
  return (
    <Select
      size="sm"
      className="w-44"
      aria-label={t("profiles.assignFor", { name: member.name })}
      options={options}
      value={current}
      disabled={change.isPending}
      onValueChange={(value) => change.mutate(value === roleProfile ? null : value)}
    />
  );
}

function DisableDialog({ member, members, onClose }: { member: Member; members: readonly Member[]; onClose: () => void }) {
  const { t } = useTranslation();
  const client = useQueryClient();
  const cancelRef = useRef<HTMLButtonElement | null>(null);
  const ref = useModal(cancelRef);
  const [heir, setHeir] = useState(nobody);
  const titleId = useId();
  const disable = useMutation({
    meta: { toastHandled: true },
    mutationFn: () =>
      postUsersByUserDisable.fetch<{ reassigned?: number }>(member.id, { reassign_to: heir === nobody ? null : heir }, keyed()),
    onSuccess: async (answer) => {
      toast.success(t("staff.disabledDone", { name: member.name, count: answer?.reassigned ?? 0 }));
      onClose();
      await client.invalidateQueries({ queryKey: usersPrefix });
    },
  });
  const heirs = [
    { value: nobody, label: t("staff.nobody") },
    ...heirsOf(members, member).map((colleague) => ({ value: colleague.id, label: colleague.name })),
  ];
  const close = () => {
    if (!disable.isPending) onClose();
  };

  return (
    <dialog
      ref={ref}
      aria-labelledby={titleId}
      className="m-auto w-full max-w-md rounded-lg border bg-background p-0 text-foreground shadow-lg backdrop:bg-black/40"
      onCancel={(event) => {
        event.preventDefault();
        close();
      }}
    >
      <div className="grid gap-4 p-5">
        <h2 id={titleId} className="text-lg font-semibold">
          {t("staff.disableTitle", { name: member.name })}
        </h2>
        <p className="text-sm text-muted-foreground">{t("staff.disableText")}</p>
        <Field label={t("staff.heir")}>
          <Select options={heirs} value={heir} onValueChange={setHeir} disabled={disable.isPending} />
        </Field>
        {disable.isError && <Alert tone="error">{t(staffErrorKey(disable.error))}</Alert>}
        <div className="flex justify-end gap-2">
          <Button ref={cancelRef} variant="outline" disabled={disable.isPending} onClick={close}>
            {t("groups.cancel")}
          </Button>
          <Button variant="destructive" disabled={disable.isPending} onClick={() => disable.mutate()}>
            {t("staff.disableConfirm")}
          </Button>
        </div>
      </div>
    </dialog>
  );
}

function MemberActions({
  me,
  member,
  onDisable,
}: {
  me: SessionUser;
  member: Member;
  /** Opens the disable dialog; the menu's button takes the focus back when it closes. */
  onDisable: (trigger: HTMLElement | null) => void;
}) {
  const { t } = useTranslation();
  const client = useQueryClient();
  const trigger = useRef<HTMLButtonElement | null>(null);
  const controls = memberControls(me, member);
  const refresh = () => client.invalidateQueries({ queryKey: usersPrefix });
  const role = useMutation({
    meta: { toastHandled: true },
    mutationFn: (next: string) => putUsersByUserRole.fetch(member.id, { role: next }),
    onSuccess: () => toast.success(t("staff.roleChanged", { name: member.name })),
    onError: (failure) => toast.error(t(staffErrorKey(failure))),
    onSettled: refresh,
  });
  const enable = useMutation({
    meta: { toastHandled: true },
    mutationFn: () => postUsersByUserEnable.fetch(member.id),
    onSuccess: () => toast.success(t("staff.enabled", { name: member.name })),
    onError: (failure) => toast.error(t(staffErrorKey(failure))),
    onSettled: refresh,
  });
  if (!controls.actions) return null;
  const locked = controls.rolesLocked || role.isPending;

  return (
    <MenuRoot>
      <MenuTrigger
        ref={trigger}
        aria-label={t("staff.actionsFor", { name: member.name })}
        className={buttonClasses({ variant: "ghost", size: "icon-sm" })}
      >
        <Ellipsis aria-hidden />
      </MenuTrigger>
      <MenuContent>
        <MenuRadioGroup
          value={member.role}
          onValueChange={(next: unknown) => {
            if (typeof next === "string" && next !== member.role) role.mutate(next);
          }}
        >
          {assignableRoles(me.role).map((value) => (
            <MenuRadioItem key={value} value={value} disabled={locked}>
              {t(`role.${value}`)}
            </MenuRadioItem>
          ))}
        </MenuRadioGroup>
        {controls.switchItem !== null && <MenuSeparator />}
        {controls.switchItem === "enable" && (
          <MenuItem disabled={enable.isPending} onClick={() => enable.mutate()}>
            {t("staff.enable")}
          </MenuItem>
        )}
        {controls.switchItem === "disable" && (
          <MenuItem onClick={() => onDisable(trigger.current)}>{t("staff.disable")}</MenuItem>
        )}
      </MenuContent>
    </MenuRoot>
  );
}

function Members({ me, profiles }: { me: SessionUser; profiles: ProfilesAnswer["items"] }) {
  const { t } = useTranslation();
  const users = getUsers.useQuery<{ users?: Member[] }>({ include_disabled: true });
  const [leaving, setLeaving] = useState<Member | null>(null);
  const returnTo = useRef<HTMLElement | null>(null);
  const titleId = useId();
  useEffect(() => {
    // The dialog has gone: its opener takes the focus back.
    if (leaving === null && returnTo.current?.isConnected) returnTo.current.focus();
  }, [leaving]);
  if (!users.data) return null;
  const members = users.data.users ?? [];
  const active = members.filter((member) => !isDisabled(member)).length;

  return (
    <section aria-labelledby={titleId} className="grid gap-3">
      <h2 id={titleId} className="text-base font-semibold">
        {t("people.members.title", { count: active })}
      </h2>
      <ul className="grid gap-2">
        {members.map((member) => {
          const disabled = isDisabled(member);
          const controls = memberControls(me, member);
          return (
            <li
              key={member.id}
              data-disabled={disabled || undefined}
              className={cn("flex flex-wrap items-center gap-3 rounded-lg border px-4 py-2", disabled && "bg-muted/40")}
            >
              <span
                aria-hidden
                className="flex size-8 shrink-0 items-center justify-center rounded-full bg-muted text-xs font-medium"
              >
                {initialsOf(member.name)}
              </span>
              <div className="grid min-w-0 flex-1">
                <span className={cn("truncate font-medium", disabled && "text-muted-foreground")}>{member.name}</span>
                <span className="truncate text-xs text-muted-foreground">{member.email}</span>
              </div>
              {disabled ? (
                <span className="rounded-full border px-2 py-0.5 text-xs">{t("staff.disabled")}</span>
              ) : (
                <span className="text-sm text-muted-foreground">{t(`role.${member.role}`, { defaultValue: member.role })}</span>
              )}
              {controls.profileMenu && profiles && profiles.length > 0 && (
                <ProfileAssignMenu member={member} profiles={profiles} />
              )}
              <MemberActions
                me={me}
                member={member}
                onDisable={(trigger) => {
                  returnTo.current = trigger;
                  setLeaving(member);
                }}
              />
            </li>
          );
        })}
      </ul>
      {leaving && <DisableDialog member={leaving} members={members} onClose={() => setLeaving(null)} />}
    </section>
  );
}

/** The people page: invite colleagues, pending invitations and the company's staff. */
export function PeoplePage({ user }: { user: SessionUser }) {
  const { t } = useTranslation();
  const { rights, settled } = useSettledRights(user.role);
  const allowed = settled && rights.holds("users.edit");
  // Profiles are read only by someone who may see them: anyone else would get a refusal toast.
  const profiles = getProfiles.useQuery<ProfilesAnswer>({ enabled: allowed && rights.holds("profiles.edit"), staleTime: 60_000 });
  const requests = useInvitationRequests();

  if (!settled) {
    return (
      <div role="status" className="flex justify-center p-6 text-muted-foreground">
        <Spinner className="size-5" />
      </div>
    );
  }
  if (!allowed) return null;

  return (
    <div className="mx-auto grid w-full max-w-4xl gap-6 p-6">
      <div className="grid gap-1">
        <h1 className="text-xl font-semibold">{t("people.title")}</h1>
        <p className="text-sm text-muted-foreground">{t("people.subtitle")}</p>
      </div>
      <InviteForm myRole={user.role} requests={requests} />
      <PendingInvitations requests={requests} />
      <Members me={user} profiles={profiles.data?.items} />
    </div>
  );
}
