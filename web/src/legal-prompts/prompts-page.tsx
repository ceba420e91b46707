// The company's own Arbiscan instructions: which one is in force, the list, an editor and deleting.

import { useQueryClient } from "@tanstack/react-query";
import { Pencil, Trash2 } from "lucide-react";
import { useId, useState } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "@/app-shell/toast";
import {
  deleteLegalCheckPromptsByPrompt, getLegalCheckPrompts, postLegalCheckPrompts, putLegalCheckPromptsByPrompt, randomUuid,
} from "@/public";
import { Button, Field, Input, Spinner } from "@/ui";
import { promptBodyMax, promptErrorKey, promptLength, promptNameMax, promptSavable } from "./errors";

export interface LegalCheckPrompt {
  id: string;
  version: number;
  name: string;
  body: string;
  active: boolean;
}

interface PromptsAnswer {
  items?: readonly LegalCheckPrompt[];
  builtin?: string;
}

type Editor = { kind: "none" } | { kind: "new"; body: string } | { kind: "prompt"; prompt: LegalCheckPrompt };

const headersFor = (prompt?: LegalCheckPrompt): Record<string, string> => ({
  "Idempotency-Key": randomUuid(),
  ...(prompt ? { "If-Match": `"${prompt.version}"` } : {}),
});

function useRefresh() {
  const client = useQueryClient();
  return () => client.invalidateQueries({ queryKey: getLegalCheckPrompts.queryKey() });
}

/** Runs one request, toasts success or the failure's text, and reads the list again either way. */
function useRequest() {
  const { t } = useTranslation();
  const refresh = useRefresh();
  return async (send: () => Promise<unknown>, success: string): Promise<boolean> => {
    try {
      await send();
      toast.success(t(success));
      return true;
    } catch (error) {
      toast.error(t(promptErrorKey(error)));
      return false;
    } finally {
      await refresh();
    }
  };
}

export function ArbiscanInstructionEditor({ prompt, startText, onClose }: { prompt: LegalCheckPrompt | null; startText: string; onClose: () => void }) {
  const { t, i18n } = useTranslation();
  const [name, setName] = useState(prompt?.name ?? "");
  const [body, setBody] = useState(prompt?.body ?? startText);
  const [active, setActive] = useState(prompt?.active ?? false);
  const create = postLegalCheckPrompts.useMutation({ meta: { toastHandled: true } });
  const replace = putLegalCheckPromptsByPrompt.useMutation({ meta: { toastHandled: true } });
  const request = useRequest();
  const saving = create.isPending || replace.isPending;
  const hintId = useId();
  const save = async () => {
    const data = { name: name.trim(), body, active };
    const done = await request(
      () => (prompt ? replace.mutateAsync({ id: prompt.id, data, init: { headers: headersFor(prompt) } }) : create.mutateAsync({ data, init: { headers: headersFor() } })),
      "legalCheck.prompts.saved",
    );
    if (done) onClose();
  };
  return (
    <form
      aria-label={prompt ? prompt.name : t("legalCheck.prompts.new")}
      className="grid gap-4 rounded-lg border p-4"
      onSubmit={(event) => {
        event.preventDefault();
        if (!saving && promptSavable(name, body)) void save();
      }}
    >
      <Field label={t("legalCheck.prompts.name")}>
        <Input required maxLength={promptNameMax} value={name} onChange={(event) => setName(event.target.value)} />
      </Field>
      <div className="grid gap-1.5">
        <label htmlFor={`${hintId}-body`} className="text-sm leading-none font-medium">
          {t("legalCheck.prompts.body")}
        </label>
        <textarea
          id={`${hintId}-body`}
          rows={22}
          required
          aria-describedby={hintId}
          value={body}
          onChange={(event) => setBody(event.target.value)}
          className="w-full rounded-md border border-input bg-background p-3 font-mono text-sm outline-none focus-visible:border-ring focus-visible:ring-[3px] focus-visible:ring-ring/20"
        />
        <p id={hintId} className="text-xs text-muted-foreground">
          {t("legalCheck.prompts.bodyHint", {
            count: promptLength(body).toLocaleString(i18n.language),
            max: promptBodyMax.toLocaleString(i18n.language),
          })}
        </p>
      </div>
      <label className="flex items-center gap-2 text-sm">
        <input type="checkbox" checked={active} onChange={(event) => setActive(event.target.checked)} />
        {t("legalCheck.prompts.makeActive")}
      </label>
      <div className="flex gap-2">
        <Button type="submit" disabled={saving || !promptSavable(name, body)}>
          {saving && <Spinner />}
          {t("legalCheck.prompts.save")}
        </Button>
        <Button type="button" variant="outline" onClick={onClose}>
          {t("groups.cancel")}
        </Button>
      </div>
    </form>
  );
}

function DeletePrompt({ prompt, onDone }: { prompt: LegalCheckPrompt; onDone: () => void }) {
  const { t } = useTranslation();
  const remove = deleteLegalCheckPromptsByPrompt.useMutation({ meta: { toastHandled: true } });
  const request = useRequest();
  const titleId = useId();
  return (
    <div role="alertdialog" aria-labelledby={titleId} className="grid gap-2 rounded-md border border-destructive/30 bg-destructive/5 p-3">
      <h3 id={titleId} className="text-sm font-medium">
        {t("legalCheck.prompts.confirmTitle")}
      </h3>
      <p className="text-sm">{t(prompt.active ? "legalCheck.prompts.confirmActive" : "legalCheck.prompts.confirm", { name: prompt.name })}</p>
      <div className="flex gap-2">
        <Button
          size="sm"
          variant="destructive"
          disabled={remove.isPending}
          onClick={async () => {
            if (await request(() => remove.mutateAsync({ id: prompt.id, init: { headers: headersFor(prompt) } }), "legalCheck.prompts.deleted")) onDone();
          }}
        >
          {t("legalCheck.prompts.deleteConfirm")}
        </Button>
        <Button size="sm" variant="outline" autoFocus onClick={onDone}>
          {t("groups.cancel")}
        </Button>
      </div>
    </div>
  );
}

export function ArbiscanInstructionsPage() {
  const { t } = useTranslation();
  const query = getLegalCheckPrompts.useQuery<PromptsAnswer>();
  const toggle = putLegalCheckPromptsByPrompt.useMutation({ meta: { toastHandled: true } });
  const creating = postLegalCheckPrompts.useMutation({ meta: { toastHandled: true } });
  const request = useRequest();
  const [editor, setEditor] = useState<Editor>({ kind: "none" });
  const [deleting, setDeleting] = useState<string | null>(null);
  const items = Array.isArray(query.data?.items) ? query.data.items : [];
  const builtin = typeof query.data?.builtin === "string" ? query.data.builtin : "";
  const inForce = items.find((item) => item.active);
  const anySave = toggle.isPending || creating.isPending;

  return (
    <div className="mx-auto grid w-full max-w-3xl gap-4 p-6">
      <div className="grid gap-1">
        <h1 className="text-xl font-semibold">{t("legalCheck.prompts.title")}</h1>
        <p className="text-sm text-muted-foreground">{t("legalCheck.prompts.subtitle")}</p>
      </div>
      {!query.isPending && (
        <p role="status" data-prompt-status className="rounded-md border bg-accent px-3 py-2 text-sm">
          {inForce ? t("legalCheck.prompts.inForce", { name: inForce.name }) : t("legalCheck.prompts.builtinInForce")}
        </p>
      )}
      {editor.kind === "none" ? (
        <div className="flex flex-wrap gap-2">
          <Button onClick={() => setEditor({ kind: "new", body: "" })}>{t("legalCheck.prompts.new")}</Button>
          <Button variant="outline" disabled={builtin === ""} onClick={() => setEditor({ kind: "new", body: builtin })}>
            {t("legalCheck.prompts.fromBuiltin")}
          </Button>
        </div>
      ) : (
        <ArbiscanInstructionEditor
          key={editor.kind === "prompt" ? editor.prompt.id : "new"}
          prompt={editor.kind === "prompt" ? editor.prompt : null}
          startText={editor.kind === "new" ? editor.body : ""}
          onClose={() => setEditor({ kind: "none" })}
        />
      )}
      {query.isPending ? (
        <Spinner />
      ) : items.length === 0 ? (
        <p className="text-sm text-muted-foreground">{t("legalCheck.prompts.empty")}</p>
      ) : (
        <ul aria-label={t("legalCheck.prompts.title")} className="grid gap-2">
          {items.map((item) => (
            <li key={item.id} data-prompt={item.id} className="grid gap-2 rounded-md border p-3">
              <div className="flex flex-wrap items-center justify-between gap-2">
                <div className="min-w-0">
                  <div className="flex items-center gap-2 font-medium">
                    <span className="truncate">{item.name}</span>
                    {item.active && (
                      <span className="rounded-full bg-success/10 px-2 py-0.5 text-xs font-medium text-success">{t("legalCheck.prompts.active")}</span>
                    )}
                  </div>
                  <div className="text-xs text-muted-foreground">{t("legalCheck.prompts.length", { count: promptLength(item.body) })}</div>
                </div>
                <div className="flex shrink-0 items-center gap-1">
                  <Button
                    size="sm"
                    variant="outline"
                    disabled={anySave}
                    onClick={() =>
                      void request(
                        () => toggle.mutateAsync({ id: item.id, data: { name: item.name, body: item.body, active: !item.active }, init: { headers: headersFor(item) } }),
                        "legalCheck.prompts.saved",
                      )
                    }
                  >
                    {item.active ? t("legalCheck.prompts.deactivate") : t("legalCheck.prompts.activate")}
                  </Button>
                  <Button size="icon-sm" variant="ghost" aria-label={t("legalCheck.prompts.edit", { name: item.name })} title={t("legalCheck.prompts.edit", { name: item.name })} onClick={() => setEditor({ kind: "prompt", prompt: item })}>
                    <Pencil aria-hidden />
                  </Button>
                  <Button size="icon-sm" variant="ghost" aria-label={t("legalCheck.prompts.delete", { name: item.name })} title={t("legalCheck.prompts.delete", { name: item.name })} onClick={() => setDeleting(item.id)}>
                    <Trash2 aria-hidden />
                  </Button>
                </div>
              </div>
              {deleting === item.id && <DeletePrompt prompt={item} onDone={() => setDeleting(null)} />}
            </li>
          ))}
        </ul>
      )}
      {builtin !== "" && (
        <details className="rounded-md border p-3">
          <summary className="cursor-pointer text-sm font-medium">{t("legalCheck.prompts.builtin")}</summary>
          <pre className="mt-2 max-h-96 overflow-auto font-mono text-xs break-words whitespace-pre-wrap">{builtin}</pre>
        </details>
      )}
    </div>
  );
}
