// The editor of one reply template: its name, four views of its HTML, the answer slot, save,
// discard and delete, and the failure line with the reload of a stale template.

import { useQueryClient } from "@tanstack/react-query";
import { useEffect, useLayoutEffect, useMemo, useRef, useState, type FormEvent } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "@/app-shell";
import { BODY_MARKER, BODY_SLOT, insertAtSelection, placeholder } from "@/composer-content";
import { editorValue, insertHtmlAtSelection, RichEditor, type Editor } from "@/editor";
import { buildMailDocument, htmlToPlainText, useResolvedPictures } from "@/message";
import { deleteReplyTemplatesByTemplate, postReplyTemplates, putReplyTemplatesByTemplate, useIdempotencyKey } from "@/public";
import { Alert, Button, cn, Field, Input, Spinner } from "@/ui";
import {
  adoptNormalised,
  HTML_MAX,
  NAME_MAX,
  refreshReplyTemplates,
  slotInsertable,
  TEMPLATE_VARIABLES,
  TEMPLATE_VIEWS,
  templateBody,
  templateChanged,
  templateErrorKey,
  templateHtmlValid,
  templateInput,
  templateSavable,
  type ReplyTemplate,
  type TemplateInput,
  type TemplateView,
} from "./model";

function limitCodePoints(text: string, max: number): string {
  const points = Array.from(text);
  return points.length <= max ? text : points.slice(0, max).join("");
}

export interface TemplateEditorProps {
  /** The template to edit; null for a new one. */
  template: ReplyTemplate | null;
  onDirtyChange: (dirty: boolean) => void;
  /** After a save: the saved template's id (the list has been refreshed). */
  onSaved: (id: string) => void;
  onDeleted: () => void;
  /** "Discard edits and load the current version". */
  onReload: () => void;
}

export function TemplateEditor({ template, onDirtyChange, onSaved, onDeleted, onReload }: TemplateEditorProps) {
  const { t } = useTranslation();
  const client = useQueryClient();
  const [fed] = useState(() => templateInput(template));
  const [state, setState] = useState(() => ({ input: fed, baseline: fed }));
  const [view, setView] = useState<TemplateView>("visual");
  const [confirming, setConfirming] = useState(false);
  const [failure, setFailure] = useState<unknown>(null);
  const editor = useRef<Editor | null>(null);
  const area = useRef<HTMLTextAreaElement | null>(null);
  const caret = useRef<number | null>(null);
  const adopted = useRef(false);
  const saveKey = useIdempotencyKey();
  const deleteKey = useIdempotencyKey();
  const create = postReplyTemplates.useMutation<ReplyTemplate>({ meta: { toastHandled: true } });
  const replace = putReplyTemplatesByTemplate.useMutation<ReplyTemplate>({ meta: { toastHandled: true } });
  const remove = deleteReplyTemplatesByTemplate.useMutation({ meta: { toastHandled: true } });
  const busy = create.isPending || replace.isPending || remove.isPending;
  const { input, baseline } = state;
  const changed = templateChanged(input, baseline);
  const valid = templateHtmlValid(input.html);
  const savable = templateSavable(input, baseline, { existing: template !== null, busy });

  useEffect(() => {
    onDirtyChange(changed);
  }, [changed, onDirtyChange]);

  // After a slot went into the HTML text, the caret goes just behind it.
  useLayoutEffect(() => {
    if (caret.current === null || !area.current) return;
    area.current.setSelectionRange(caret.current, caret.current);
    caret.current = null;
  });

  const setInput = (patch: Partial<TemplateInput>) => setState((current) => ({ ...current, input: { ...current.input, ...patch } }));

  const onReady = (made: Editor) => {
    editor.current = made;
    // Only the first editor serialises what was fed; a later one (after a view change) holds edits.
    if (adopted.current) return;
    adopted.current = true;
    const normalised = editorValue(made);
    setState((current) => adoptNormalised(current, fed.html, normalised));
  };

  const insertSlot = () => {
    if (!slotInsertable(input.html, view)) return;
    if (view === "visual" && editor.current) {
      insertHtmlAtSelection(editor.current, BODY_SLOT);
      return;
    }
    const element = area.current;
    const start = element?.selectionStart ?? input.html.length;
    const end = element?.selectionEnd ?? start;
    const inserted = insertAtSelection(input.html, start, end, BODY_SLOT);
    caret.current = inserted.caret;
    setInput({ html: inserted.value });
    element?.focus();
  };

  const save = async (event: FormEvent) => {
    event.preventDefault();
    if (!savable) return;
    setFailure(null);
    const body = templateBody(input);
    const headers: Record<string, string> = { "Idempotency-Key": saveKey({ template: template ? { id: template.id, version: template.version } : null, body }) };
    try {
      const saved = template
        ? await replace.mutateAsync({ id: template.id, data: body, init: { headers: { ...headers, "If-Match": `"${template.version}"` } } })
        : await create.mutateAsync({ data: body, init: { headers } });
      await refreshReplyTemplates(client);
      toast.success(t("templates.saved"));
      onSaved(typeof saved?.id === "string" ? saved.id : (template?.id ?? ""));
    } catch (error) {
      setFailure(error);
    }
  };

  const confirmDelete = async () => {
    if (!template || busy) return;
    setFailure(null);
    try {
      await remove.mutateAsync({
        id: template.id,
        init: { headers: { "If-Match": `"${template.version}"`, "Idempotency-Key": deleteKey({ id: template.id, version: template.version }) } },
      });
      await refreshReplyTemplates(client);
      toast.success(t("templates.deleted"));
      onDeleted();
    } catch (error) {
      setConfirming(false);
      setFailure(error);
    }
  };

  const errorKey = failure === null ? null : templateErrorKey(failure);
  const slotHint = t("templates.slotHint", { marker: BODY_MARKER });

  return (
    <form aria-label={t("templates.body")} noValidate onSubmit={(event) => void save(event)} className="grid gap-4" data-template-editor>
      <Field label={t("templates.name")}>
        <Input value={input.name} required aria-required onChange={(event) => setInput({ name: limitCodePoints(event.target.value, NAME_MAX) })} />
      </Field>

      <div role="group" aria-label={t("templates.body")} className="flex flex-wrap gap-1">
        {TEMPLATE_VIEWS.map((name) => (
          <Button key={name} type="button" size="sm" variant={view === name ? "secondary" : "ghost"} aria-pressed={view === name} onClick={() => setView(name)}>
            {t(`templates.view.${name}`)}
          </Button>
        ))}
      </div>

      {view === "visual" && <RichEditor value={input.html} onChange={(html) => setInput({ html })} label={t("templates.body")} onReady={onReady} pictures />}
      {view === "html" && (
        <textarea
          ref={area}
          aria-label={t("templates.html")}
          spellCheck={false}
          value={input.html}
          rows={14}
          onChange={(event) => setInput({ html: limitCodePoints(event.target.value, HTML_MAX) })}
          className="w-full rounded-md border bg-background px-3 py-2 font-mono text-sm focus-visible:outline-2 focus-visible:outline-ring"
        />
      )}
      {view === "text" && (
        <textarea
          readOnly
          aria-label={t("templates.text")}
          value={htmlToPlainText(input.html)}
          rows={14}
          className="w-full rounded-md border bg-muted/40 px-3 py-2 text-sm focus-visible:outline-2 focus-visible:outline-ring"
        />
      )}
      {view === "preview" && <TemplatePreview html={input.html} />}

      <div className="grid gap-2 text-sm text-muted-foreground">
        <p>{slotHint}</p>
        <div>
          <Button type="button" variant="outline" size="sm" disabled={!slotInsertable(input.html, view)} onMouseDown={(event) => event.preventDefault()} onClick={insertSlot}>
            {t("templates.insertBody")}
          </Button>
        </div>
        <p>{t("templates.synced")}</p>
        <p>{t("templates.imageHint")}</p>
        <p>
          {t("templates.variables")}
          {": "}
          <span className="font-mono">{TEMPLATE_VARIABLES.map(placeholder).join(" · ")}</span>
        </p>
      </div>

      {!valid && (
        <Alert tone="error" data-slot-alert>
          {slotHint}
        </Alert>
      )}

      {errorKey && (
        <div className="grid gap-2" data-template-failure>
          <Alert tone="error">{t(errorKey)}</Alert>
          {errorKey === "templates.error.stale" && (
            <div>
              <Button type="button" variant="outline" onClick={onReload}>
                {t("templates.reload")}
              </Button>
            </div>
          )}
        </div>
      )}

      {confirming && template ? (
        <div role="group" aria-label={t("templates.delete")} className="grid gap-2 rounded-md border border-destructive/30 p-3">
          <p className="text-sm">{t("templates.deleteConfirm", { name: template.name })}</p>
          <div className="flex gap-2">
            <Button type="button" variant="destructive" disabled={busy} onClick={() => void confirmDelete()}>
              {remove.isPending && <Spinner />}
              {t("templates.delete")}
            </Button>
            <Button type="button" variant="outline" disabled={busy} onClick={() => setConfirming(false)}>
              {t("templates.cancel")}
            </Button>
          </div>
        </div>
      ) : (
        <div className="flex flex-wrap gap-2">
          <Button type="submit" disabled={!savable}>
            {(create.isPending || replace.isPending) && <Spinner />}
            {t("templates.save")}
          </Button>
          {changed && (
            <Button
              type="button"
              variant="outline"
              disabled={busy}
              onClick={() => {
                setState((current) => ({ ...current, input: current.baseline }));
                setFailure(null);
              }}
            >
              {t("templates.reset")}
            </Button>
          )}
          {template && (
            <Button type="button" variant="destructive" className={cn("ms-auto")} disabled={busy} onClick={() => setConfirming(true)}>
              {t("templates.delete")}
            </Button>
          )}
        </div>
      )}
    </form>
  );
}

/** The HTML as a mail document in a frame without any permission. */
function TemplatePreview({ html }: { html: string }) {
  const { t } = useTranslation();
  const pictures = useResolvedPictures(html);
  const document = useMemo(() => (pictures.ready ? buildMailDocument(html, null, pictures.map) : ""), [html, pictures.ready, pictures.map]);
  return (
    <iframe
      sandbox=""
      referrerPolicy="no-referrer"
      title={t("templates.preview")}
      srcDoc={document}
      data-template-preview
      className="block h-96 w-full rounded-md border bg-white"
    />
  );
}
