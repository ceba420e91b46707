// The mailbox connection wizard: the address (the server looks up the mail servers), the sign-in
// (checked for reading and sending before anything is stored), and done. The password lives only
// in the sign-in step's state: the check and create requests drop their variables once they ran.

import { useQueryClient } from "@tanstack/react-query";
import { Check, ExternalLink, Search, X } from "lucide-react";
import { useState, type FormEvent } from "react";
import { useTranslation } from "react-i18next";
import { platform } from "@/api";
import { ApiError, postMailAccounts, postMailAccountsCheck, postMailAccountsDiscover } from "@/public";
import { Alert, Button, cn, Field, Input, Select, Spinner } from "@/ui";
import { refreshMailboxes } from "./queries";
import { HistoryDepthMenu, MailboxPasswordInput } from "./shared";
import {
  bannerOf,
  canConnect,
  checkLines,
  connectionRequest,
  initialLogin,
  smtpPortOf,
  type CheckAnswer,
  type Discovery,
  type LoginForm,
  type Protocol,
} from "./wizard-model";

type Step = "address" | "login" | "done";
const STEPS: readonly Step[] = ["address", "login", "done"];

function StepIndicator({ step }: { step: Step }) {
  const { t } = useTranslation();
  const current = STEPS.indexOf(step);
  return (
    <ol aria-label={t("mailboxes.steps")} className="flex flex-wrap items-center gap-4 text-sm">
      {STEPS.map((name, index) => (
        <li key={name} aria-current={index === current ? "step" : undefined} className="flex items-center gap-2">
          <span
            aria-hidden
            className={cn(
              "flex size-6 items-center justify-center rounded-full border text-xs font-medium",
              index < current && "border-primary bg-primary text-primary-foreground",
              index === current && "border-primary text-primary",
              index > current && "text-muted-foreground",
            )}
          >
            {index < current ? <Check className="size-3.5" /> : index + 1}
          </span>
          <span className={cn(index === current ? "font-medium" : "text-muted-foreground")}>{t(`mailboxes.step.${name}`)}</span>
        </li>
      ))}
    </ol>
  );
}

function AddressStep({ address, onAddress, onFound }: { address: string; onAddress: (value: string) => void; onFound: (found: Discovery) => void }) {
  const { t } = useTranslation();
  const discover = postMailAccountsDiscover.useMutation<Discovery>({ meta: { toastHandled: true } });
  const [error, setError] = useState<"invalid" | "failed" | null>(null);
  const trimmed = address.trim();

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (trimmed === "" || discover.isPending) return;
    setError(null);
    try {
      onFound(await discover.mutateAsync({ data: { address: trimmed } }));
    } catch (failure) {
      setError(failure instanceof ApiError && failure.status === 400 ? "invalid" : "failed");
    }
  };

  return (
    <form onSubmit={(event) => void submit(event)} noValidate className="grid max-w-md gap-4">
      <Field label={t("mailboxes.address.label")} description={t("mailboxes.address.hint")} error={error === "invalid" ? t("mailboxes.address.invalid") : undefined}>
        <Input
          type="email"
          autoComplete="off"
          placeholder="support@example.com"
          value={address}
          onChange={(event) => {
            onAddress(event.target.value);
            if (error === "invalid") setError(null);
          }}
        />
      </Field>
      {error === "failed" && <Alert tone="error">{t("mailboxes.failed")}</Alert>}
      <div>
        <Button type="submit" disabled={trimmed === "" || discover.isPending}>
          {discover.isPending ? <Spinner /> : <Search aria-hidden />}
          {discover.isPending ? t("mailboxes.address.searching") : t("mailboxes.address.next")}
        </Button>
      </div>
    </form>
  );
}

function Banner({ discovery }: { discovery: Discovery }) {
  const { t } = useTranslation();
  const banner = bannerOf(discovery);
  const title = t(banner.title.key, banner.title.values);
  if (banner.tone === "oauth") return <Alert tone="error" title={title}>{t(banner.body.key)}</Alert>;
  if (banner.tone === "none") return <Alert tone="info" title={title}>{t(banner.body.key)}</Alert>;
  const help = banner.helpUrl;
  return (
    <Alert tone="success" title={title}>
      <span>{t(banner.body.key)}</span>
      {help && (
        <Button variant="link" size="sm" className="h-auto px-0" onClick={() => void platform.openExternal(help)}>
          <ExternalLink aria-hidden />
          {t("mailboxes.found.howTo")}
        </Button>
      )}
    </Alert>
  );
}

function CheckResult({ answer, protocol }: { answer: CheckAnswer; protocol: Protocol }) {
  const { t } = useTranslation();
  return (
    <ul aria-label={t("mailboxes.check.title")} className="grid gap-2 text-sm">
      {checkLines(answer, protocol).map((line) => (
        <li key={line.name.key} className="grid gap-0.5">
          <span className={cn("flex items-center gap-2", line.ok ? "text-success" : "text-destructive-text")}>
            {line.ok ? <Check aria-hidden className="size-4" /> : <X aria-hidden className="size-4" />}
            <span>
              {t(line.name.key)}
              {": "}
              {t(line.status.key)}
            </span>
          </span>
          {line.said !== null && (
            <span className="ps-6 text-muted-foreground">
              {t("mailboxes.check.said")}
              {": «"}
              {line.said}
              {"»"}
            </span>
          )}
        </li>
      ))}
    </ul>
  );
}

function Servers({ form, onChange }: { form: LoginForm; onChange: (next: Partial<LoginForm>) => void }) {
  const { t } = useTranslation();
  const incomingPort = form.protocol === "pop3" ? 995 : 993;
  if (!form.serversOpen) {
    return (
      <div className="flex flex-wrap items-center gap-x-2 gap-y-1 text-sm">
        <span>
          {form.protocol.toUpperCase()} <code className="font-mono">{form.incomingHost}</code>:{incomingPort}
          {" · "}
          SMTP <code className="font-mono">{form.smtpHost}</code>:{form.smtpPort}
        </span>
        <Button type="button" variant="link" size="sm" className="h-auto px-0" onClick={() => onChange({ serversOpen: true })}>
          {t("mailboxes.servers.edit")}
        </Button>
      </div>
    );
  }
  const pop3 = form.protocol === "pop3";
  return (
    <fieldset className="grid gap-3 rounded-md border p-3">
      <legend className="px-1 text-sm font-medium">{t("mailboxes.servers.title")}</legend>
      <div className="grid gap-3 sm:grid-cols-[1fr_auto]">
        <Field label={t(pop3 ? "mailboxes.servers.pop3" : "mailboxes.servers.imap")} description={t(pop3 ? "mailboxes.servers.pop3Hint" : "mailboxes.servers.imapHint")}>
          <Input autoComplete="off" placeholder={pop3 ? "pop.example.com" : "imap.example.com"} value={form.incomingHost} onChange={(event) => onChange({ incomingHost: event.target.value })} />
        </Field>
        <Field label={t("mailboxes.servers.protocol")}>
          <Select
            className="w-36"
            options={[
              { value: "imap", label: "IMAP · 993" },
              { value: "pop3", label: "POP3 · 995" },
            ]}
            value={form.protocol}
            onValueChange={(value) => onChange({ protocol: value === "pop3" ? "pop3" : "imap" })}
          />
        </Field>
        <Field label={t("mailboxes.servers.smtp")}>
          <Input autoComplete="off" placeholder="smtp.example.com" value={form.smtpHost} onChange={(event) => onChange({ smtpHost: event.target.value })} />
        </Field>
        <Field label={t("mailboxes.servers.port")}>
          <Select
            className="w-36"
            options={[
              { value: "465", label: "465 · TLS" },
              { value: "587", label: "587 · STARTTLS" },
            ]}
            value={String(form.smtpPort)}
            onValueChange={(value) => onChange({ smtpPort: smtpPortOf(Number(value)) })}
          />
        </Field>
      </div>
    </fieldset>
  );
}

function LoginStep({ address, discovery, onBack, onConnected }: { address: string; discovery: Discovery; onBack: () => void; onConnected: () => void }) {
  const { t } = useTranslation();
  const client = useQueryClient();
  const [form, setForm] = useState<LoginForm>(() => initialLogin(address, discovery));
  const [result, setResult] = useState<CheckAnswer | null>(null);
  const [failure, setFailure] = useState<"exists" | "failed" | null>(null);
  const [running, setRunning] = useState(false);
  const check = postMailAccountsCheck.useMutation<CheckAnswer>({ meta: { toastHandled: true }, gcTime: 0 });
  const create = postMailAccounts.useMutation({ meta: { toastHandled: true }, gcTime: 0 });
  const change = (next: Partial<LoginForm>) => setForm((current) => ({ ...current, ...next }));

  const back = (
    <Button type="button" variant="outline" onClick={onBack}>
      {t("mailboxes.login.back")}
    </Button>
  );
  if (discovery.login === "oauth_only") {
    return (
      <div className="grid max-w-xl gap-4">
        <Banner discovery={discovery} />
        <div>{back}</div>
      </div>
    );
  }

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (!canConnect(form, discovery) || running) return;
    const request = connectionRequest(address, form);
    setResult(null);
    setFailure(null);
    setRunning(true);
    try {
      const answer = await check.mutateAsync({ data: request });
      if (answer.ok !== true) {
        setResult(answer);
        return;
      }
      await create.mutateAsync({ data: request });
      await refreshMailboxes(client);
      onConnected();
    } catch (error) {
      setFailure(error instanceof ApiError && error.status === 409 ? "exists" : "failed");
    } finally {
      // Nothing of the request (the password) stays in the mutation cache.
      check.reset();
      create.reset();
      setRunning(false);
    }
  };

  return (
    <form onSubmit={(event) => void submit(event)} noValidate className="grid max-w-xl gap-4">
      <Banner discovery={discovery} />
      <Field label={t("mailboxes.login.username")} description={t("mailboxes.login.usernameHint")}>
        <Input autoComplete="off" value={form.username} onChange={(event) => change({ username: event.target.value })} />
      </Field>
      <MailboxPasswordInput
        label={t(discovery.login === "app_password" ? "mailboxes.login.appPassword" : "mailboxes.login.password")}
        value={form.password}
        onChange={(password) => change({ password })}
      />
      <Servers form={form} onChange={change} />
      <HistoryDepthMenu value={form.depth} hint={t("history.wizardHint")} onChange={(depth) => change({ depth })} />
      {result && <CheckResult answer={result} protocol={form.protocol} />}
      {failure && <Alert tone="error">{t(failure === "exists" ? "mailboxes.exists" : "mailboxes.failed")}</Alert>}
      <div className="flex flex-wrap gap-2">
        {back}
        <Button type="submit" disabled={running || !canConnect(form, discovery)}>
          {running && <Spinner />}
          {running ? t("mailboxes.login.checking") : t("mailboxes.login.connect")}
        </Button>
      </div>
    </form>
  );
}

export function ConnectMailboxWizard({ onDone }: { onDone: () => void }) {
  const { t } = useTranslation();
  const [step, setStep] = useState<Step>("address");
  const [address, setAddress] = useState("");
  const [discovery, setDiscovery] = useState<Discovery | null>(null);
  // Each arrival at the sign-in step starts it afresh from the new discovery.
  const [visit, setVisit] = useState(0);

  return (
    <div className="grid gap-6">
      <StepIndicator step={step} />
      {step === "address" && (
        <AddressStep
          address={address}
          onAddress={setAddress}
          onFound={(found) => {
            setDiscovery(found);
            setVisit((n) => n + 1);
            setStep("login");
          }}
        />
      )}
      {step === "login" && discovery && (
        <LoginStep key={visit} address={address} discovery={discovery} onBack={() => setStep("address")} onConnected={() => setStep("done")} />
      )}
      {step === "done" && (
        <div className="grid max-w-xl gap-4">
          <Alert tone="success" title={t("mailboxes.done.title", { address: address.trim() })}>
            {t("mailboxes.done.text")}
          </Alert>
          <div>
            <Button onClick={onDone}>{t("mailboxes.done.back")}</Button>
          </div>
        </div>
      )}
    </div>
  );
}
