// One signature that stands alone: the person's own, or a mailbox's. Created with "If-None-Match: *",
// changed and removed with "If-Match" against the version the editor was shown.

import { useMutation, useQueryClient } from "@tanstack/react-query";
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { RichEditor } from "@/editor";
import type { TextKey } from "@/i18n";
import {
  deleteMailAccountsByAccountSignature,
  deleteMeSignature,
  putMailAccountsByAccountSignature,
  putMeSignature,
  useIdempotencyKey,
} from "@/public";
import { Alert, Button, Card, CardContent, CardDescription, CardHeader, CardTitle, cn, Spinner } from "@/ui";
import { singleSignatureKey, useSingleSignature, type SignatureSource } from "./queries";
import { signatureTexts, singlePrecondition, singleSignatureErrorKey, variablesList, type SingleSignature } from "./rules";

const handled = { toastHandled: true } as const;

type Status = { kind: "saved" } | { kind: "failed"; key: TextKey } | null;

function putSingle(source: SignatureSource, body: unknown, headers: Record<string, string>): Promise<SingleSignature> {
  const init = { headers };
  return source.kind === "own"
    ? putMeSignature.fetch<SingleSignature>(body, init)
    : putMailAccountsByAccountSignature.fetch<SingleSignature>(source.id, body, init);
}

function deleteSingle(source: SignatureSource, headers: Record<string, string>): Promise<unknown> {
  const init = { headers };
  return source.kind === "own" ? deleteMeSignature.fetch(init) : deleteMailAccountsByAccountSignature.fetch(source.id, init);
}

export interface SingleSignatureEditorProps {
  source: SignatureSource;
}

/** The editor of an own or a mailbox signature; shows nothing while it loads. */
export function SingleSignatureEditor({ source }: SingleSignatureEditorProps) {
  const { t } = useTranslation();
  const query = useSingleSignature(source);
  // A removal starts the editor again, empty.
  const [generation, setGeneration] = useState(0);
  if (query.isPending) return null;
  if (query.isError) return <Alert tone="error">{t("signature.loadFailed")}</Alert>;
  return (
    <SingleForm
      key={generation}
      source={source}
      signature={query.data}
      onRemoved={() => setGeneration((value) => value + 1)}
    />
  );
}

function SingleForm({
  source,
  signature,
  onRemoved,
}: {
  source: SignatureSource;
  signature: SingleSignature | null;
  onRemoved: () => void;
}) {
  const { t } = useTranslation();
  const client = useQueryClient();
  const key = singleSignatureKey(source);
  const [html, setHtml] = useState(signature?.body_html ?? "");
  const [status, setStatus] = useState<Status>(null);
  const saveKey = useIdempotencyKey();
  const removeKey = useIdempotencyKey();

  const save = useMutation({
    meta: handled,
    mutationFn: () => {
      const body = signatureTexts(html);
      const precondition = singlePrecondition(signature);
      return putSingle(source, body, { ...precondition, "Idempotency-Key": saveKey({ body, precondition }) });
    },
    onSuccess: (answer) => {
      client.setQueryData(key, answer);
      setStatus({ kind: "saved" });
    },
    onError: (error) => setStatus({ kind: "failed", key: singleSignatureErrorKey(error) }),
  });

  const remove = useMutation({
    meta: handled,
    mutationFn: () => {
      const precondition = singlePrecondition(signature);
      return deleteSingle(source, { ...precondition, "Idempotency-Key": removeKey(precondition) });
    },
    onSuccess: () => {
      client.setQueryData(key, null);
      onRemoved();
    },
    onError: (error) => setStatus({ kind: "failed", key: singleSignatureErrorKey(error) }),
  });

  const running = save.isPending || remove.isPending;
  const empty = signatureTexts(html).body_text === "";

  return (
    <div className="grid gap-3" data-single-signature={source.kind}>
      <RichEditor
        value={html}
        onChange={(next) => {
          setHtml(next);
          setStatus(null);
        }}
        label={t("signature.field")}
        pictures
      />
      <p className="text-xs text-muted-foreground">{t("signature.variables", { list: variablesList() })}</p>
      <p
        role="status"
        className={cn("min-h-5 text-sm", status?.kind === "failed" ? "text-destructive-text" : "text-muted-foreground")}
      >
        {status?.kind === "saved" ? t("signature.saved") : status?.kind === "failed" ? t(status.key) : null}
      </p>
      <div className="flex flex-wrap justify-end gap-2">
        {signature && (
          <Button type="button" variant="outline" disabled={running} onClick={() => remove.mutate()}>
            {remove.isPending && <Spinner />}
            {t("signature.remove")}
          </Button>
        )}
        <Button
          type="button"
          disabled={running || empty}
          onClick={() => {
            setStatus(null);
            save.mutate();
          }}
        >
          {save.isPending && <Spinner />}
          {t("signature.save")}
        </Button>
      </div>
    </div>
  );
}

/** The card "My signature" of the account page. */
export function OwnSignatureCard() {
  const { t } = useTranslation();
  return (
    <Card data-account-card="signature">
      <CardHeader>
        <CardTitle>{t("signature.own.title")}</CardTitle>
        <CardDescription>{t("signature.own.description")}</CardDescription>
      </CardHeader>
      <CardContent className="grid gap-3">
        <SingleSignatureEditor source={{ kind: "own" }} />
      </CardContent>
    </Card>
  );
}

/** The signature panel of one mailbox on the mailboxes page. */
export function MailboxSignaturePanel({ mailboxId }: { mailboxId: string }) {
  const { t } = useTranslation();
  return (
    <div className="grid gap-3" data-mailbox-signature={mailboxId}>
      <p className="text-sm text-muted-foreground">{t("signature.mailbox.description")}</p>
      <SingleSignatureEditor source={{ kind: "mailbox", id: mailboxId }} />
    </div>
  );
}
