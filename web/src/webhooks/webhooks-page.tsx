// The webhooks settings page: the form, the secret shown once, the list with its rows and delivery logs.

import { useQueryClient } from "@tanstack/react-query";
import { useRef, useState, type FormEvent } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "@/app-shell";
import {
  deleteWebhooksByWebhook,
  getWebhooks,
  getWebhooksByWebhookDeliveries,
  postWebhooks,
  postWebhooksByWebhookSecret,
  putWebhooksByWebhook,
  randomUuid,
  useIdempotencyKey,
  useRenewingKey,
} from "@/public";
import { Alert, Button, Field, Input } from "@/ui";
import { deliveryParts, ifMatch, webhookBody, webhookErrorKey, type Delivery, type Webhook } from "./model";

interface WebhooksAnswer {
  items?: readonly Webhook[];
}

interface SecretAnswer {
  secret?: string;
}

const listKey = getWebhooks.queryKey();

function useRefreshList() {
  const client = useQueryClient();
  return () => client.invalidateQueries({ queryKey: listKey });
}

interface WebhookFormProps {
  webhook?: Webhook;
  onDone: (secret?: string) => void;
  onCancel: () => void;
}

function WebhookForm({ webhook, onDone, onCancel }: WebhookFormProps) {
  const { t } = useTranslation();
  const refresh = useRefreshList();
  const keyFor = useIdempotencyKey();
  const [name, setName] = useState(webhook?.name ?? "");
  const [url, setUrl] = useState(webhook?.url ?? "");
  const [nameError, setNameError] = useState(false);
  const [failure, setFailure] = useState<string | undefined>();
  // The answer of a create carries the secret: it is kept by no cache.
  const create = postWebhooks.useMutation<SecretAnswer>({ meta: { toastHandled: true }, gcTime: 0 });
  const replace = putWebhooksByWebhook.useMutation({ meta: { toastHandled: true } });
  const saving = create.isPending || replace.isPending;

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (name.trim() === "") {
      setNameError(true);
      return;
    }
    setNameError(false);
    setFailure(undefined);
    try {
      if (webhook) {
        const body = webhookBody(name, url, webhook.enabled);
        const key = keyFor(["replace", webhook.id, body]);
        await replace.mutateAsync({ id: webhook.id, data: body, init: withKey(ifMatch(webhook.version), key) });
        void refresh();
        toast.success(t("webhooks.saved"));
        onDone();
      } else {
        const body = webhookBody(name, url, true);
        const key = keyFor(["create", body]);
        const answer = await create.mutateAsync({ data: body, init: { headers: { "Idempotency-Key": key } } });
        create.reset();
        void refresh();
        onDone(typeof answer?.secret === "string" ? answer.secret : undefined);
      }
    } catch (error) {
      create.reset();
      setFailure(t(webhookErrorKey(error)));
    }
  };

  return (
    <form onSubmit={(event) => void submit(event)} noValidate className="grid gap-4 rounded-lg border p-4" aria-label={t(webhook ? "webhooks.edit" : "webhooks.add")}>
      <Field label={t("webhooks.name")} error={nameError ? t("webhooks.nameRequired") : undefined}>
        <Input value={name} maxLength={200} onChange={(event) => setName(event.target.value)} />
      </Field>
      <Field label={t("webhooks.url")} description={t("webhooks.urlHint")} error={failure}>
        <Input type="url" value={url} maxLength={2000} placeholder="https://receiver.example.com/corvane" onChange={(event) => setUrl(event.target.value)} />
      </Field>
      <div className="flex gap-2">
        <Button type="submit" disabled={saving}>
          {t("webhooks.save")}
        </Button>
        <Button type="button" variant="outline" onClick={onCancel}>
          {t("webhooks.cancel")}
        </Button>
      </div>
    </form>
  );
}

function withKey(init: RequestInit, key: string): RequestInit {
  return { headers: { ...(init.headers as Record<string, string>), "Idempotency-Key": key } };
}

/** The secret of a webhook, shown once; it lives only in the page's memory until confirmed. */
export function WebhookSecretPanel({ secret, onDone }: { secret: string; onDone: () => void }) {
  const { t } = useTranslation();
  return (
    <section aria-labelledby="webhook-secret-title" className="grid gap-2 rounded-lg border border-primary/30 bg-accent p-4">
      <h2 id="webhook-secret-title" className="font-medium">
        {t("webhooks.secretTitle")}
      </h2>
      <p className="text-sm">{t("webhooks.secretOnce")}</p>
      <code data-webhook-secret className="rounded bg-background px-2 py-1 font-mono text-sm break-all select-all">
        {secret}
      </code>
      <div>
        <Button type="button" variant="outline" onClick={onDone}>
          {t("webhooks.secretDone")}
        </Button>
      </div>
    </section>
  );
}

export function WebhookDeliveries({ webhook }: { webhook: Webhook }) {
  const { t, i18n } = useTranslation();
  const query = getWebhooksByWebhookDeliveries.useQuery<{ items?: readonly Delivery[] }>(webhook.id, { limit: 20 });
  if (query.isPending) return <p className="text-sm text-muted-foreground">{t("webhooks.deliveriesLoading")}</p>;
  if (query.isError) return <Alert tone="error">{t("webhooks.deliveriesFailed")}</Alert>;
  const items = Array.isArray(query.data.items) ? query.data.items : [];
  if (items.length === 0) return <p className="text-sm text-muted-foreground">{t("webhooks.deliveriesEmpty")}</p>;
  return (
    <ul aria-label={t("webhooks.deliveries")} className="grid gap-1 text-sm">
      {items.map((delivery) => {
        const parts = deliveryParts(delivery, t, i18n.language);
        return (
          <li key={delivery.id} data-delivery={delivery.id} className="flex flex-wrap gap-x-2">
            <span>{parts.time}</span>
            <span>{parts.status}</span>
            {parts.code && <span>{parts.code}</span>}
            {parts.error && <span className="text-destructive-text">{parts.error}</span>}
            <span className="text-muted-foreground">{parts.attempts}</span>
          </li>
        );
      })}
    </ul>
  );
}

type Armed = "secret" | "delete" | null;

interface WebhookRowProps {
  webhook: Webhook;
  onSecret: (secret: string) => void;
}

function WebhookRow({ webhook, onSecret }: WebhookRowProps) {
  const { t } = useTranslation();
  const client = useQueryClient();
  const refresh = useRefreshList();
  // Renewed after a success: the same switch asked for again, once the webhook was switched back
  // elsewhere, must act again.
  const key = useRenewingKey();
  const [editing, setEditing] = useState(false);
  const [logOpen, setLogOpen] = useState(false);
  const [armed, setArmed] = useState<Armed>(null);
  // A rotation must act each time it is confirmed: its key is kept across retries of one rotation
  // and renewed once that rotation succeeded.
  const rotationKey = useRef<string | null>(null);
  const switcher = putWebhooksByWebhook.useMutation({ meta: { toastHandled: true } });
  const rotate = postWebhooksByWebhookSecret.useMutation<SecretAnswer>({ meta: { toastHandled: true }, gcTime: 0 });
  const remove = deleteWebhooksByWebhook.useMutation({ meta: { toastHandled: true } });

  const toggle = async () => {
    const body = webhookBody(webhook.name, webhook.url, !webhook.enabled);
    try {
      await switcher.mutateAsync({ id: webhook.id, data: body, init: withKey(ifMatch(webhook.version), key.keyFor(["replace", webhook.id, body])) });
      key.renew();
      // Switching on resumes waiting deliveries: an open log shows them going out.
      void client.invalidateQueries({ queryKey: getWebhooksByWebhookDeliveries.queryKey(webhook.id) });
    } catch (error) {
      toast.error(t(webhookErrorKey(error)));
    }
    void refresh();
  };

  const replaceSecret = async () => {
    setArmed(null);
    rotationKey.current ??= randomUuid();
    try {
      const answer = await rotate.mutateAsync({ id: webhook.id, init: withKey(ifMatch(webhook.version), rotationKey.current) });
      rotate.reset();
      rotationKey.current = null;
      void refresh();
      if (typeof answer?.secret === "string") onSecret(answer.secret);
    } catch (error) {
      rotate.reset();
      toast.error(t(webhookErrorKey(error)));
    }
  };

  const deleteIt = async () => {
    setArmed(null);
    try {
      await remove.mutateAsync({ id: webhook.id, init: withKey(ifMatch(webhook.version), key.keyFor(["remove", webhook.id])) });
      toast.success(t("webhooks.deleted"));
      void refresh();
    } catch (error) {
      toast.error(t(webhookErrorKey(error)));
    }
  };

  if (editing) {
    return (
      <li data-webhook={webhook.id}>
        <WebhookForm webhook={webhook} onDone={() => setEditing(false)} onCancel={() => setEditing(false)} />
      </li>
    );
  }

  return (
    <li data-webhook={webhook.id} className="grid gap-2 rounded-lg border p-4">
      <div className="flex flex-wrap items-start justify-between gap-2">
        <div className="min-w-0">
          <div className="font-medium">{webhook.name}</div>
          <div className="text-sm break-all text-muted-foreground">{webhook.url}</div>
        </div>
        <div className="flex flex-wrap gap-2">
          <Button type="button" variant="outline" size="sm" disabled={switcher.isPending} onClick={() => void toggle()}>
            {t(webhook.enabled ? "webhooks.disable" : "webhooks.enable")}
          </Button>
          <Button type="button" variant="outline" size="sm" onClick={() => setEditing(true)}>
            {t("webhooks.edit")}
          </Button>
          <Button type="button" variant="outline" size="sm" aria-expanded={logOpen} onClick={() => setLogOpen((open) => !open)}>
            {t("webhooks.deliveries")}
          </Button>
          <Button
            type="button"
            variant={armed === "secret" ? "destructive" : "outline"}
            size="sm"
            disabled={rotate.isPending}
            onClick={() => (armed === "secret" ? void replaceSecret() : setArmed("secret"))}
          >
            {t(armed === "secret" ? "webhooks.confirmSecret" : "webhooks.newSecret")}
          </Button>
          <Button
            type="button"
            variant={armed === "delete" ? "destructive" : "outline"}
            size="sm"
            disabled={remove.isPending}
            onClick={() => (armed === "delete" ? void deleteIt() : setArmed("delete"))}
          >
            {t(armed === "delete" ? "webhooks.confirmDelete" : "webhooks.delete")}
          </Button>
        </div>
      </div>
      {!webhook.enabled && (
        <Alert tone="info">{t(webhook.disabled_reason === "failing" ? "webhooks.offFailing" : "webhooks.off")}</Alert>
      )}
      {webhook.enabled && (webhook.failures ?? 0) > 0 && (
        <Alert tone="error">{t("webhooks.failures", { count: webhook.failures })}</Alert>
      )}
      {logOpen && <WebhookDeliveries webhook={webhook} />}
    </li>
  );
}

export function WebhooksPage() {
  const { t } = useTranslation();
  const query = getWebhooks.useQuery<WebhooksAnswer>();
  const [creating, setCreating] = useState(false);
  const [secret, setSecret] = useState<string | null>(null);
  // The secret lives in this state only: it goes when confirmed or when the page is left.
  const items = Array.isArray(query.data?.items) ? query.data.items : [];

  return (
    <div className="mx-auto grid w-full max-w-3xl gap-4 p-6">
      <div className="grid gap-1">
        <h1 className="text-xl font-semibold">{t("webhooks.title")}</h1>
        <p className="text-sm text-muted-foreground">{t("webhooks.lead")}</p>
      </div>
      {secret !== null && <WebhookSecretPanel secret={secret} onDone={() => setSecret(null)} />}
      {creating ? (
        <WebhookForm
          onDone={(shown) => {
            setCreating(false);
            if (shown !== undefined) setSecret(shown);
          }}
          onCancel={() => setCreating(false)}
        />
      ) : (
        <div>
          <Button type="button" onClick={() => setCreating(true)}>
            {t("webhooks.add")}
          </Button>
        </div>
      )}
      {query.isPending && <p className="text-sm text-muted-foreground">{t("webhooks.loading")}</p>}
      {query.isError && <Alert tone="error">{t("webhooks.loadFailed")}</Alert>}
      {query.isSuccess && items.length === 0 && !creating && <p className="text-sm text-muted-foreground">{t("webhooks.empty")}</p>}
      {items.length > 0 && (
        <ul aria-label={t("webhooks.title")} className="grid gap-3">
          {items.map((webhook) => (
            <WebhookRow key={webhook.id} webhook={webhook} onSecret={setSecret} />
          ))}
        </ul>
      )}
    </div>
  );
}
