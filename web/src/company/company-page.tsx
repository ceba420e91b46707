import { useMutation, useQueryClient } from "@tanstack/react-query";
import { Trash2 } from "lucide-react";
import { useId, useMemo, useState, type FormEvent, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { toast, useSettledRights } from "@/app-shell";
import type { SessionUser } from "@/start/session";
import {
  ApiError,
  deleteTenantTrustedSendersBySender,
  getAiStatus,
  getTenantSettings,
  getTenantTrustedSenders,
  postTenantTrustedSenders,
  putTenantSettings,
} from "@/public";
import { TimeZonePicker, timeZoneOptions } from "@/sla";
import { Alert, Button, Checkbox, Field, Input, Radio, Spinner } from "@/ui";
import {
  limits,
  megabytesOf,
  settingsBody,
  wholeIn,
  withDefaults,
  type CompanySettings,
  type SettingsChange,
  type TrustedSender,
} from "./settings";

const handled = { toastHandled: true } as const;
const settingsKey = getTenantSettings.queryKey();
const trustedKey = getTenantTrustedSenders.queryKey();

function Section({ title, main = false, children }: { title: ReactNode; main?: boolean; children: ReactNode }) {
  const id = useId();
  const Heading = main ? "h1" : "h2";
  return (
    <section aria-labelledby={id} className="grid gap-4 rounded-lg border p-4">
      <Heading id={id} className={main ? "text-xl font-semibold" : "text-base font-semibold"}>
        {title}
      </Heading>
      {children}
    </section>
  );
}

function Loading() {
  return (
    <div role="status" className="flex justify-center p-6 text-muted-foreground">
      <Spinner className="size-5" />
    </div>
  );
}

/** One PUT of the settings; the answer replaces the cached record. */
function useSaveSettings() {
  const client = useQueryClient();
  return useMutation({
    meta: handled,
    mutationFn: (body: Record<string, unknown>) => putTenantSettings.fetch<CompanySettings>(body),
    onSuccess: (answer) => client.setQueryData(settingsKey, answer),
  });
}

function MainForm({ saved }: { saved: ReturnType<typeof withDefaults> }) {
  const { t } = useTranslation();
  const save = useSaveSettings();
  const [timezone, setTimezone] = useState(saved.timezone);
  const [remoteImages, setRemoteImages] = useState(saved.remote_images);
  const [manual, setManual] = useState(false);
  const [error, setError] = useState<"invalid" | "failed" | null>(null);
  const zones = useMemo(() => timeZoneOptions(saved.timezone), [saved.timezone]);
  const radioName = useId();

  const submit = (event: FormEvent) => {
    event.preventDefault();
    const change: SettingsChange = { form: "main", timezone, remoteImages };
    save.mutate(settingsBody(saved.timezone, change), {
      onSuccess: (answer) => {
        const next = withDefaults(answer);
        setTimezone(next.timezone);
        setRemoteImages(next.remote_images);
        toast.success(t("company.saved"));
      },
      onError: (failure) =>
        setError(failure instanceof ApiError && failure.status === 400 && failure.code === "invalid_request" ? "invalid" : "failed"),
    });
  };
  const changeZone = (zone: string) => {
    setTimezone(zone);
    setError(null);
  };

  return (
    <form className="grid gap-4" onSubmit={submit} noValidate>
      <Field
        label={t("company.timezone")}
        description={t("company.hint")}
        error={error === "invalid" ? t("company.invalid") : undefined}
        aside={
          zones.manual ? (
            <Button type="button" variant="outline" size="sm" aria-pressed={manual} onClick={() => setManual((on) => !on)}>
              {t("company.manualTimezone")}
            </Button>
          ) : undefined
        }
      >
        <TimeZonePicker
          value={timezone}
          options={zones.options}
          searchLabel={t("company.searchTimezone")}
          emptyLabel={t("company.noTimezones")}
          onChange={changeZone}
        />
      </Field>
      {zones.manual && manual && (
        <Field label={t("company.manualTimezoneLabel")}>
          <Input value={timezone} autoComplete="off" onChange={(event) => changeZone(event.target.value)} />
        </Field>
      )}
      <fieldset className="grid gap-2">
        <legend className="mb-2 text-sm font-medium">{t("company.remoteImages")}</legend>
        {(["ask", "never"] as const).map((choice) => (
          <label key={choice} className="flex items-center gap-2 text-sm">
            <Radio
              name={radioName}
              value={choice}
              checked={remoteImages === choice}
              onChange={() => {
                setRemoteImages(choice);
                setError(null);
              }}
            />
            {t(choice === "ask" ? "company.remoteImagesAsk" : "company.remoteImagesNever")}
          </label>
        ))}
        <p className="text-xs text-muted-foreground">{t("company.remoteImagesHint")}</p>
      </fieldset>
      {error === "failed" && <Alert tone="error">{t("company.saveError")}</Alert>}
      <div>
        <Button type="submit" disabled={save.isPending}>
          {t("company.save")}
        </Button>
      </div>
    </form>
  );
}

function LimitsForm({ saved }: { saved: ReturnType<typeof withDefaults> }) {
  const { t } = useTranslation();
  const save = useSaveSettings();
  const [megabytes, setMegabytes] = useState(String(megabytesOf(saved.max_message_bytes)));
  const [days, setDays] = useState(String(saved.shared_file_days));
  const [failed, setFailed] = useState(false);
  const mb = wholeIn(megabytes, limits.megabytes);
  const d = wholeIn(days, limits.days);

  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (mb === undefined || d === undefined) return;
    setFailed(false);
    save.mutate(settingsBody(saved.timezone, { form: "limits", megabytes: mb, days: d }), {
      onSuccess: () => toast.success(t("company.saved")),
      onError: () => setFailed(true),
    });
  };

  return (
    <form className="grid gap-4" onSubmit={submit} noValidate>
      <div className="grid gap-4 sm:grid-cols-2">
        <Field label={t("company.maxMessage")} description={t("company.maxMessageHint")}>
          <Input
            type="number"
            inputMode="numeric"
            min={limits.megabytes.min}
            max={limits.megabytes.max}
            step={1}
            value={megabytes}
            onChange={(event) => setMegabytes(event.target.value)}
          />
        </Field>
        <Field label={t("company.linkDays")} description={t("company.linkDaysHint")}>
          <Input
            type="number"
            inputMode="numeric"
            min={limits.days.min}
            max={limits.days.max}
            step={1}
            value={days}
            onChange={(event) => setDays(event.target.value)}
          />
        </Field>
      </div>
      {failed && <Alert tone="error">{t("company.saveError")}</Alert>}
      <div>
        <Button type="submit" disabled={mb === undefined || d === undefined || save.isPending}>
          {t("company.saveLimits")}
        </Button>
      </div>
    </form>
  );
}

/** A switch saved at once: while saving it shows the new value and is disabled; a failure returns it. */
function SettingSwitch({
  checked,
  label,
  hint,
  change,
  savedTimeZone,
  onShown,
}: {
  checked: boolean;
  label: string;
  hint: string;
  change: (enabled: boolean) => SettingsChange;
  savedTimeZone: string;
  onShown?: (value: boolean | undefined) => void;
}) {
  const { t } = useTranslation();
  const client = useQueryClient();
  const save = useSaveSettings();
  const [pending, setPending] = useState<boolean | undefined>(undefined);
  const [failed, setFailed] = useState(false);
  const shown = pending ?? checked;
  const hintId = useId();

  const toggle = (enabled: boolean) => {
    setPending(enabled);
    onShown?.(enabled);
    setFailed(false);
    save.mutate(settingsBody(savedTimeZone, change(enabled)), {
      onSuccess: () => toast.success(t("company.saved")),
      onError: () => setFailed(true),
      onSettled: () => {
        setPending(undefined);
        onShown?.(undefined);
        void client.invalidateQueries({ queryKey: getAiStatus.queryKey(), exact: true });
      },
    });
  };

  return (
    <div className="grid gap-2">
      <label className="flex items-center gap-2 text-sm font-medium">
        <Checkbox
          checked={shown}
          disabled={save.isPending}
          aria-describedby={hintId}
          onChange={(event) => toggle(event.target.checked)}
        />
        {label}
      </label>
      <p id={hintId} className="text-xs text-muted-foreground">
        {hint}
      </p>
      {failed && <Alert tone="error">{t("company.saveError")}</Alert>}
    </div>
  );
}

function TrustedDomains({ enabled }: { enabled: boolean }) {
  const { t } = useTranslation();
  const client = useQueryClient();
  const list = getTenantTrustedSenders.useQuery<{ senders?: TrustedSender[] }>({ enabled, meta: handled });
  const [value, setValue] = useState("");
  const [error, setError] = useState<"invalid" | "failed" | null>(null);
  const refresh = () => client.invalidateQueries({ queryKey: trustedKey, exact: true });
  const add = useMutation({
    meta: handled,
    mutationFn: (domain: string) => postTenantTrustedSenders.fetch({ kind: "domain", value: domain }),
    onSettled: refresh,
  });
  const remove = useMutation({
    meta: handled,
    mutationFn: (id: string) => deleteTenantTrustedSendersBySender.fetch(id),
    onError: () => toast.error(t("company.saveError")),
    onSettled: refresh,
  });
  const trimmed = value.trim();

  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (trimmed === "") return;
    add.mutate(trimmed, {
      onSuccess: () => setValue(""),
      onError: (failure) => setError(failure instanceof ApiError && failure.status === 400 ? "invalid" : "failed"),
    });
  };
  const senders = list.data?.senders ?? [];

  return (
    <div className="grid gap-4">
      <p className="text-sm text-muted-foreground">{t("company.trustedDomainsHint")}</p>
      <form className="flex items-start gap-2" onSubmit={submit} noValidate>
        <Field
          className="flex-1"
          label={t("company.trustedDomain")}
          error={error === "invalid" ? t("company.trustedDomainInvalid") : undefined}
        >
          <Input
            value={value}
            placeholder="supplier.example"
            autoComplete="off"
            onChange={(event) => {
              setValue(event.target.value);
              setError(null);
            }}
          />
        </Field>
        <Button type="submit" variant="outline" className="mt-5.5" disabled={trimmed === "" || add.isPending}>
          {t("company.trustedDomainAdd")}
        </Button>
      </form>
      {error === "failed" && <Alert tone="error">{t("company.saveError")}</Alert>}
      {list.isPending ? (
        <Loading />
      ) : senders.length === 0 ? (
        <p className="text-sm text-muted-foreground">{t("company.trustedDomainsEmpty")}</p>
      ) : (
        <ul className="grid gap-1">
          {senders.map((sender) => (
            <li key={sender.id} className="flex items-center justify-between gap-2 rounded-md border px-3 py-1.5">
              <span className="font-mono text-sm">{sender.value}</span>
              <Button
                variant="ghost"
                size="icon-sm"
                aria-label={t("company.trustedDomainRemove", { domain: sender.value })}
                disabled={remove.isPending}
                onClick={() => remove.mutate(sender.id)}
              >
                <Trash2 aria-hidden />
              </Button>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}

function CompanyForms({ record }: { record: CompanySettings | undefined }) {
  const { t } = useTranslation();
  const saved = withDefaults(record);
  const [aiShown, setAiShown] = useState<boolean | undefined>(undefined);
  const [legalShown, setLegalShown] = useState<boolean | undefined>(undefined);
  const ai = aiShown ?? saved.ai_enabled;
  const legal = legalShown ?? saved.legal_check_enabled;
  return (
    <>
      <Section title={t("company.title")} main>
        <MainForm saved={saved} />
      </Section>
      <Section title={t("company.mailLimits")}>
        <LimitsForm saved={saved} />
      </Section>
      <Section title={t("ai.settingTitle")}>
        <SettingSwitch
          checked={saved.ai_enabled}
          label={t("ai.settingLabel")}
          hint={t("ai.settingHint")}
          savedTimeZone={saved.timezone}
          change={(enabled) => ({ form: "ai", enabled })}
          onShown={setAiShown}
        />
      </Section>
      <Section title="Arbiscan">
        <SettingSwitch
          checked={saved.legal_check_enabled}
          label={t("legalCheck.settingLabel")}
          hint={t("legalCheck.settingHint")}
          savedTimeZone={saved.timezone}
          change={(enabled) => ({ form: "legalCheck", enabled })}
          onShown={setLegalShown}
        />
        {legal && !ai && <p className="text-sm text-amber-800 dark:text-amber-300">{t("legalCheck.settingNeedsAi")}</p>}
      </Section>
      <Section title={t("company.trustedDomains")}>
        <TrustedDomains enabled />
      </Section>
    </>
  );
}

/** The company settings page, inside the settings frame; without the right it asks for nothing. */
export function CompanyPage({ user }: { user: SessionUser }) {
  const { t } = useTranslation();
  const { rights, settled } = useSettledRights(user.role);
  const allowed = settled && rights.holds("tenant.edit");
  const settings = getTenantSettings.useQuery<CompanySettings>({ enabled: allowed, meta: handled });

  let body: ReactNode;
  if (!settled || (allowed && settings.isPending)) body = <Loading />;
  else if (!allowed) body = null;
  else if (settings.isError) {
    body = (
      <>
        <h1 className="text-xl font-semibold">{t("company.title")}</h1>
        <Alert tone="error">{t("company.loadError")}</Alert>
      </>
    );
  } else body = <CompanyForms record={settings.data} />;

  return <div className="mx-auto grid w-full max-w-3xl gap-6 p-6">{body}</div>;
}
