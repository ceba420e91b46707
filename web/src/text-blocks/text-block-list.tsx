// The management lists of text blocks: the person's own ones (account page) and the shared ones
// (template settings), each with its form to create, change and delete a block.

import { useQueryClient } from "@tanstack/react-query";
import { Pencil, Plus } from "lucide-react";
import { useId, useState, type FormEvent } from "react";
import { useTranslation } from "react-i18next";
import { RichEditor } from "@/editor";
import { deleteTextBlocksByBlock, getTextBlocks, postTextBlocks, putTextBlocksByBlock, useIdempotencyKey } from "@/public";
import { Alert, Button, Card, CardContent, CardDescription, CardHeader, CardTitle, Field, Input, Spinner } from "@/ui";
import {
  blockBody,
  blockForm,
  blockRows,
  blockSavable,
  CATEGORY_MAX,
  limitCodePoints,
  NAME_MAX,
  refreshTextBlocks,
  textBlockErrorKey,
  type TextBlock,
  type TextBlockForm as FormState,
} from "./model";

export interface TextBlockListProps {
  /** The shared list (template settings) or the person's own (account page). */
  shared: boolean;
}

/** The editing target: nothing open, a new block, or an existing one. */
type Editing = null | { block: TextBlock | null };

export function TextBlockList({ shared }: TextBlockListProps) {
  const { t } = useTranslation();
  const query = getTextBlocks.useQuery<unknown>(undefined, { meta: { toastHandled: true } });
  const [editing, setEditing] = useState<Editing>(null);
  const rows = blockRows(query.data).filter((block) => block.shared === shared);
  const kind = shared ? "shared" : "own";

  return (
    <Card data-text-blocks={kind}>
      <CardHeader>
        <CardTitle>{t(shared ? "textBlocks.shared.title" : "textBlocks.own.title")}</CardTitle>
        <CardDescription>{t(shared ? "textBlocks.shared.description" : "textBlocks.own.description")}</CardDescription>
      </CardHeader>
      <CardContent className="grid gap-3">
        {query.isPending ? (
          <div className="grid gap-2" aria-hidden data-loading-bars>
            {[0, 1, 2].map((bar) => (
              <div key={bar} className="h-4 animate-pulse rounded bg-muted" />
            ))}
          </div>
        ) : query.isError ? (
          <Alert tone="error">{t("textBlocks.loadFailed")}</Alert>
        ) : rows.length === 0 ? (
          <p className="text-sm text-muted-foreground">{t("textBlocks.empty")}</p>
        ) : (
          <ul aria-label={t(shared ? "textBlocks.shared.title" : "textBlocks.own.title")} className="grid gap-1">
            {rows.map((block) => (
              <li key={block.id} data-text-block={block.id} className="flex items-center gap-3 rounded-md border px-3 py-1.5">
                <span className="min-w-0 flex-1 truncate font-medium">{block.name}</span>
                {block.category ? <span className="truncate text-sm text-muted-foreground">{block.category}</span> : null}
                <Button
                  type="button"
                  variant="ghost"
                  size="icon-sm"
                  aria-label={t("textBlocks.edit", { name: block.name })}
                  title={t("textBlocks.edit", { name: block.name })}
                  disabled={editing !== null}
                  onClick={() => setEditing({ block })}
                >
                  <Pencil aria-hidden />
                </Button>
              </li>
            ))}
          </ul>
        )}
        {editing ? (
          <TextBlockEditor key={editing.block?.id ?? "new"} block={editing.block} shared={shared} onClose={() => setEditing(null)} />
        ) : (
          <div>
            <Button type="button" variant="outline" onClick={() => setEditing({ block: null })}>
              <Plus aria-hidden />
              {t("textBlocks.new")}
            </Button>
          </div>
        )}
      </CardContent>
    </Card>
  );
}

interface TextBlockEditorProps {
  block: TextBlock | null;
  shared: boolean;
  onClose: () => void;
}

function TextBlockEditor({ block, shared, onClose }: TextBlockEditorProps) {
  const { t } = useTranslation();
  const client = useQueryClient();
  const titleId = useId();
  const [form, setForm] = useState<FormState>(() => blockForm(block));
  const [failure, setFailure] = useState<string | null>(null);
  const [confirming, setConfirming] = useState(false);
  const saveKey = useIdempotencyKey();
  const deleteKey = useIdempotencyKey();
  const create = postTextBlocks.useMutation({ meta: { toastHandled: true } });
  const replace = putTextBlocksByBlock.useMutation({ meta: { toastHandled: true } });
  const remove = deleteTextBlocksByBlock.useMutation({ meta: { toastHandled: true } });
  const busy = create.isPending || replace.isPending || remove.isPending;
  const change = (patch: Partial<FormState>) => setForm((current) => ({ ...current, ...patch }));

  const done = async () => {
    await refreshTextBlocks(client);
    onClose();
  };

  const save = async (event: FormEvent) => {
    event.preventDefault();
    if (busy || !blockSavable(form)) return;
    setFailure(null);
    const body = blockBody(form, block ? undefined : shared);
    const headers: Record<string, string> = { "Idempotency-Key": saveKey({ id: block?.id ?? null, body }) };
    try {
      if (block) await replace.mutateAsync({ id: block.id, data: body, init: { headers: { ...headers, "If-Match": `"${block.version}"` } } });
      else await create.mutateAsync({ data: body, init: { headers } });
      await done();
    } catch (error) {
      setFailure(t(textBlockErrorKey(error)));
    }
  };

  const confirmDelete = async () => {
    if (!block || busy) return;
    setFailure(null);
    try {
      await remove.mutateAsync({
        id: block.id,
        init: { headers: { "If-Match": `"${block.version}"`, "Idempotency-Key": deleteKey({ id: block.id, version: block.version }) } },
      });
      await done();
    } catch (error) {
      setConfirming(false);
      setFailure(t(textBlockErrorKey(error)));
    }
  };

  return (
    <form aria-labelledby={titleId} noValidate onSubmit={(event) => void save(event)} className="grid gap-3 rounded-md border p-3" data-text-block-form>
      <h3 id={titleId} className="text-sm font-semibold">
        {block ? t("textBlocks.edit", { name: block.name }) : t("textBlocks.new")}
      </h3>
      <Field label={t("textBlocks.name")}>
        <Input value={form.name} required aria-required onChange={(event) => change({ name: limitCodePoints(event.target.value, NAME_MAX) })} />
      </Field>
      <Field label={t("textBlocks.category")}>
        <Input value={form.category} onChange={(event) => change({ category: limitCodePoints(event.target.value, CATEGORY_MAX) })} />
      </Field>
      <div className="grid gap-1.5">
        <span className="text-sm leading-none font-medium">{t("textBlocks.text")}</span>
        <RichEditor value={form.html} onChange={(html) => change({ html })} label={t("textBlocks.text")} pictures />
      </div>
      {failure && <Alert tone="error">{failure}</Alert>}
      {confirming && block ? (
        <div role="group" aria-label={t("textBlocks.confirmTitle")} className="grid gap-2 rounded-md border border-destructive/30 p-3">
          <p className="text-sm font-medium">{t("textBlocks.confirmTitle")}</p>
          <p className="text-sm">{t(block.shared ? "textBlocks.confirmShared" : "textBlocks.confirmOwn", { name: block.name })}</p>
          <div className="flex gap-2">
            <Button type="button" variant="destructive" disabled={busy} onClick={() => void confirmDelete()}>
              {remove.isPending && <Spinner />}
              {t("textBlocks.confirmRemove")}
            </Button>
            <Button type="button" variant="outline" disabled={busy} onClick={() => setConfirming(false)}>
              {t("textBlocks.keep")}
            </Button>
          </div>
        </div>
      ) : (
        <div className="flex flex-wrap gap-2">
          {block && (
            <Button type="button" variant="destructive" disabled={busy} onClick={() => setConfirming(true)}>
              {t("textBlocks.remove")}
            </Button>
          )}
          <span className="flex-1" />
          <Button type="button" variant="outline" disabled={busy} onClick={onClose}>
            {t("textBlocks.cancel")}
          </Button>
          <Button type="submit" disabled={busy || !blockSavable(form)}>
            {(create.isPending || replace.isPending) && <Spinner />}
            {t("textBlocks.save")}
          </Button>
        </div>
      )}
    </form>
  );
}
