// The signed-in person's own page: eight cards in a fixed order, two columns on wide screens.

import { useMutation, useQueryClient } from "@tanstack/react-query";
import { Globe, Laptop, Smartphone } from "lucide-react";
import { useMemo, useState, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { TotpSetup } from "@/auth";
import { SignInAddressCard } from "@/auth-links";
import { isSupportedLanguage, languageNames, setLanguage, supportedLanguages, useLanguage, type TextKey } from "@/i18n";
import { getAuthSessions, getAuthTotp, getMailAccounts, revokeSession } from "@/public";
import type { SessionUser } from "@/start/session";
import { Alert, Button, Card, CardContent, CardDescription, CardHeader, CardTitle, cn, Field, formatDateTime, Select } from "@/ui";
import {
  digestChoices,
  mailLanguageEnabled,
  mailLocales,
  settingsForLanguage,
  useNotificationSettings,
  type Digest,
  type MailLocale,
  type NotificationSettingsState,
} from "./notifications";

export interface AccountPageProps {
  user: SessionUser;
  /** The own signature card; left out, its place shows that it is not there yet. */
  signatureCard?: ReactNode;
  /** The own text blocks card; left out, its place shows that it is not there yet. */
  textBlocksCard?: ReactNode;
}

export function AccountPage({ user, signatureCard, textBlocksCard }: AccountPageProps) {
  const { t } = useTranslation();
  const notifications = useNotificationSettings();
  return (
    <div className="mx-auto grid w-full max-w-6xl gap-6 p-6">
      <header className="grid gap-1">
        <h2 className="text-xl font-semibold">{t("home.greeting", { name: user.name })}</h2>
        <p className="text-sm text-muted-foreground">{t("home.subtitle")}</p>
      </header>
      <div className="grid items-start gap-6 lg:grid-cols-2">
        <SignInAddressCard email={user.email} />
        <MailboxesCard />
        <SessionsCard />
        <TwoFactorCard />
        <LanguageCard notifications={notifications} />
        <NotificationsCard notifications={notifications} />
        {signatureCard ?? <PendingCard slot="signature" />}
        {textBlocksCard ?? <PendingCard slot="text-blocks" />}
      </div>
    </div>
  );
}

/** The place of a card whose editor is not part of this build yet. */
function PendingCard({ slot }: { slot: "signature" | "text-blocks" }) {
  return <div data-account-slot={slot} hidden />;
}

/** Three grey bars while a list card loads. */
function LoadingBars() {
  return (
    <div className="grid gap-2" aria-hidden data-loading-bars>
      {[0, 1, 2].map((bar) => (
        <div key={bar} className="h-4 animate-pulse rounded bg-muted" />
      ))}
    </div>
  );
}

function CardFrame({ title, description, children }: { title: string; description: string; children: ReactNode }) {
  return (
    <Card>
      <CardHeader>
        <CardTitle>{title}</CardTitle>
        <CardDescription>{description}</CardDescription>
      </CardHeader>
      <CardContent className="grid gap-3">{children}</CardContent>
    </Card>
  );
}

interface MailAccount {
  id: string;
  address: string;
  status: string;
}

const mailboxStatus: Readonly<Record<string, { key: TextKey; tone: string }>> = {
  pending: { key: "home.mailboxes.status.pending", tone: "bg-muted text-foreground" },
  active: { key: "home.mailboxes.status.active", tone: "bg-success/10 text-green-800 dark:text-green-300" },
  degraded: { key: "home.mailboxes.status.degraded", tone: "bg-destructive/10 text-destructive-text" },
  disabled: { key: "home.mailboxes.status.disabled", tone: "bg-muted text-muted-foreground" },
};

function MailboxesCard() {
  const { t } = useTranslation();
  const accounts = getMailAccounts.useQuery<{ mail_accounts: MailAccount[] }>();
  const list = accounts.data?.mail_accounts ?? [];
  return (
    <CardFrame title={t("home.mailboxes.title")} description={t("home.mailboxes.description")}>
      {accounts.isPending ? (
        <LoadingBars />
      ) : list.length === 0 ? (
        <p className="text-sm text-muted-foreground">{t("home.mailboxes.empty")}</p>
      ) : (
        <ul className="grid gap-2">
          {list.map((account) => {
            const status = mailboxStatus[account.status] ?? mailboxStatus.disabled!;
            return (
              <li key={account.id} className="flex items-center justify-between gap-2 text-sm">
                <span className="min-w-0 break-all">{account.address}</span>
                <span data-status={account.status} className={cn("shrink-0 rounded-full px-2 py-0.5 text-xs font-medium", status.tone)}>
                  {t(status.key)}
                </span>
              </li>
            );
          })}
        </ul>
      )}
    </CardFrame>
  );
}

interface DeviceSession {
  id: string;
  client: string;
  device_label?: string | null;
  created_at: string;
  current: boolean;
}

const clientNames: Readonly<Record<string, TextKey>> = {
  desktop: "home.sessions.client.desktop",
  mobile: "home.sessions.client.mobile",
};

function SessionsCard() {
  const { t, i18n } = useTranslation();
  const client = useQueryClient();
  const sessions = getAuthSessions.useQuery<{ sessions: DeviceSession[] }>();
  const end = useMutation({
    ...revokeSession.mutationOptions(),
    onSuccess: () => client.invalidateQueries({ queryKey: getAuthSessions.queryKey() }),
  });
  return (
    <CardFrame title={t("home.sessions.title")} description={t("home.sessions.description")}>
      {sessions.isPending ? (
        <LoadingBars />
      ) : (
        <ul className="grid gap-3">
          {(sessions.data?.sessions ?? []).map((session) => {
            const Icon = session.client === "desktop" ? Laptop : session.client === "mobile" ? Smartphone : Globe;
            const name = session.device_label?.trim() || t(clientNames[session.client] ?? "home.sessions.client.web");
            return (
              <li key={session.id} data-session={session.id} className="flex items-center gap-3 text-sm">
                <Icon aria-hidden className="size-5 shrink-0 text-muted-foreground" />
                <div className="grid min-w-0 flex-1">
                  <span className="truncate font-medium">{name}</span>
                  <span className="text-xs text-muted-foreground">
                    {t("home.sessions.since", { date: formatDateTime(session.created_at, i18n.language) })}
                  </span>
                </div>
                {session.current ? (
                  <span className="shrink-0 rounded-full bg-accent px-2 py-0.5 text-xs font-medium">{t("home.sessions.current")}</span>
                ) : (
                  <Button
                    type="button"
                    variant="outline"
                    size="sm"
                    aria-label={`${t("home.sessions.end")}: ${name}`}
                    disabled={end.isPending}
                    onClick={() => end.mutate({ id: session.id })}
                  >
                    {t("home.sessions.end")}
                  </Button>
                )}
              </li>
            );
          })}
        </ul>
      )}
    </CardFrame>
  );
}

function TwoFactorCard() {
  const { t } = useTranslation();
  const client = useQueryClient();
  const status = getAuthTotp.useQuery<{ enabled: boolean }>();
  const [setup, setSetup] = useState(false);
  const [done, setDone] = useState(false);
  return (
    <CardFrame title={t("twoFactor.title")} description={t("twoFactor.description")}>
      {status.isPending ? (
        <LoadingBars />
      ) : status.isError ? (
        <Alert tone="error">{t("twoFactor.loadFailed")}</Alert>
      ) : (
        <>
          {done && <Alert tone="success">{t("twoFactor.done")}</Alert>}
          <p className="text-sm">{status.data.enabled ? t("twoFactor.on") : t("twoFactor.off")}</p>
          {!status.data.enabled &&
            (setup ? (
              <TotpSetup
                mandatory={false}
                embedded
                onEnabled={() => {
                  setSetup(false);
                  setDone(true);
                  void client.invalidateQueries({ queryKey: getAuthTotp.queryKey() });
                }}
                onCancel={() => setSetup(false)}
              />
            ) : (
              <div>
                <Button type="button" size="sm" onClick={() => setSetup(true)}>
                  {t("twoFactor.enable")}
                </Button>
              </div>
            ))}
        </>
      )}
    </CardFrame>
  );
}

function LanguageCard({ notifications }: { notifications: NotificationSettingsState }) {
  const { t } = useTranslation();
  const language = useLanguage();
  const options = useMemo(() => supportedLanguages.map((value) => ({ value, label: languageNames[value] })), []);
  const choose = (value: string) => {
    if (!isSupportedLanguage(value)) return;
    void setLanguage(value);
    const next = settingsForLanguage(notifications.query.data, value);
    if (next) notifications.save(next);
  };
  return (
    <CardFrame title={t("language.title")} description={t("language.description")}>
      <Field label={t("language.label")}>
        <Select options={options} value={language} onValueChange={choose} />
      </Field>
    </CardFrame>
  );
}

function NotificationsCard({ notifications }: { notifications: NotificationSettingsState }) {
  const { t } = useTranslation();
  const { query, shown, saving, outcome, save } = notifications;
  const frequencies = useMemo(() => digestChoices.map((value) => ({ value, label: t(`digest.frequency.${value}`) })), [t]);
  const locales = useMemo(() => mailLocales.map((value) => ({ value, label: t(`digest.locale.${value}`) })), [t]);
  return (
    <CardFrame title={t("digest.title")} description={t("digest.description")}>
      {query.isPending ? (
        <LoadingBars />
      ) : query.isError || !shown ? (
        <Alert tone="error">{t("digest.loadFailed")}</Alert>
      ) : (
        <>
          <Field label={t("digest.frequency")} description={t(`digest.hint.${shown.digest}`)}>
            <Select
              options={frequencies}
              value={shown.digest}
              disabled={saving}
              onValueChange={(value) => save({ ...shown, digest: value as Digest })}
            />
          </Field>
          <Field label={t("digest.language")}>
            <Select
              options={locales}
              value={shown.locale}
              disabled={!mailLanguageEnabled(shown, saving)}
              onValueChange={(value) => save({ ...shown, locale: value as MailLocale })}
            />
          </Field>
          {outcome === "saved" && <Alert tone="success">{t("digest.saved")}</Alert>}
          {outcome === "failed" && <Alert tone="error">{t("digest.saveFailed")}</Alert>}
        </>
      )}
    </CardFrame>
  );
}
