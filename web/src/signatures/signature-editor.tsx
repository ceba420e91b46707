// The editor of one company signature: name, text, the groups it may be picked in and where it is the
// default, and whether it serves groups without their own.

import { useMutation } from "@tanstack/react-query";
import { useDeferredValue, useId, useMemo, useState, type FormEvent } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "@/app-shell";
import { RichEditor } from "@/editor";
import { useGroups } from "@/inbox";
import { postSignatures, putSignaturesBySignature, randomUuid } from "@/public";
import { Alert, Button, Checkbox, Field, Input, Spinner, Tabs } from "@/ui";
import { useRefreshSignatures } from "./queries";
import {
  draftSavable,
  groupRows,
  limitCodePoints,
  nameMax,
  setGroupDefault,
  signatureBody,
  signatureErrorKey,
  startDraft,
  toggleGroup,
  variablesList,
  type CompanySignature,
  type SignatureBody,
  type SignatureDraft,
} from "./rules";

type Tab = "content" | "groups" | "defaults";
const tabs: readonly Tab[] = ["content", "groups", "defaults"];
const tabTitles = { content: "signatures.tab.content", groups: "signatures.tab.groups", defaults: "signatures.tab.defaults" } as const;

export interface SignatureEditorProps {
  /** The signature to change, or null for a new one. */
  signature: CompanySignature | null;
  /** Whether the company has any signature at all (from the whole list, never a searched one). */
  companyHasSignatures: boolean;
  onSaved: (saved: CompanySignature) => void;
  onCancel: () => void;
}

/** Creates (POST) or replaces (PUT with If-Match) a signature, each with a new Idempotency-Key. */
function sendSignature(signature: CompanySignature | null, body: SignatureBody): Promise<CompanySignature> {
  const key = { "Idempotency-Key": randomUuid() };
  if (!signature) return postSignatures.fetch<CompanySignature>(body, { headers: key });
  return putSignaturesBySignature.fetch<CompanySignature>(signature.id, body, {
    headers: { ...key, "If-Match": `"${signature.version}"` },
  });
}

export function SignatureEditor({ signature, companyHasSignatures, onSaved, onCancel }: SignatureEditorProps) {
  const { t } = useTranslation();
  const refresh = useRefreshSignatures();
  const [draft, setDraft] = useState<SignatureDraft>(() => startDraft(signature, companyHasSignatures));
  const [tab, setTab] = useState<Tab>("content");
  const titleId = useId();
  const change = (patch: Partial<SignatureDraft>) => setDraft((current) => ({ ...current, ...patch }));

  const save = useMutation({
    meta: { toastHandled: true },
    mutationFn: (body: SignatureBody) => sendSignature(signature, body),
    onSuccess: (saved) => {
      toast.success(t("signatures.saved"));
      void refresh();
      onSaved(saved);
    },
  });
  const savable = draftSavable(draft);

  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (!savable || save.isPending) return;
    save.mutate(signatureBody(draft));
  };

  return (
    <form onSubmit={submit} noValidate aria-labelledby={titleId} className="grid gap-4" data-signature-editor={signature?.id ?? "new"}>
      <h2 id={titleId} className="text-lg font-semibold break-words">
        {signature ? signature.name : t("signatures.new")}
      </h2>
      <Field label={t("signatures.form.name")}>
        <Input
          value={draft.name}
          autoComplete="off"
          required
          onChange={(event) => change({ name: limitCodePoints(event.target.value, nameMax) })}
        />
      </Field>
      <label className="flex items-center gap-2 text-sm">
        <Checkbox checked={draft.ungrouped} onChange={(event) => change({ ungrouped: event.target.checked })} />
        {t("signatures.form.ungrouped")}
      </label>
      <Tabs
        ids={tabs}
        selected={tab}
        onChange={setTab}
        label={t("signatures.tabs")}
        title={(id) => t(tabTitles[id])}
        panels={{
          content: (
            <div className="grid gap-2 pt-3">
              <RichEditor value={draft.html} onChange={(html) => change({ html })} label={t("signatures.form.body")} pictures />
              <p className="text-xs text-muted-foreground">{t("signature.variables", { list: variablesList() })}</p>
            </div>
          ),
          groups: <GroupsPanel groups={draft.groups} onChange={(groups) => change({ groups })} />,
          defaults: <DefaultsPanel draft={draft} onChange={change} />,
        }}
      />
      {save.isError && <Alert tone="error">{t(signatureErrorKey(save.error))}</Alert>}
      <div className="flex justify-end gap-2">
        <Button type="button" variant="outline" disabled={save.isPending} onClick={onCancel}>
          {t("common.cancel")}
        </Button>
        <Button type="submit" disabled={save.isPending || !savable}>
          {save.isPending && <Spinner />}
          {t("signatures.save")}
        </Button>
      </div>
    </form>
  );
}

function GroupsPanel({ groups, onChange }: { groups: ReadonlyMap<string, boolean>; onChange: (groups: Map<string, boolean>) => void }) {
  const { t } = useTranslation();
  const all = useGroups();
  const [search, setSearch] = useState("");
  const deferred = useDeferredValue(search);
  const rows = useMemo(() => groupRows(all.flat, deferred), [all.flat, deferred]);
  return (
    <div className="grid gap-3 pt-3">
      <p className="text-sm text-muted-foreground">{t("signatures.form.groupsHint")}</p>
      <Field label={t("signatures.form.groupSearch")}>
        <Input type="search" value={search} autoComplete="off" onChange={(event) => setSearch(event.target.value)} />
      </Field>
      {all.isPending ? (
        <Spinner className="size-5" />
      ) : rows.length === 0 ? (
        <p className="text-sm text-muted-foreground">{t("signatures.form.noGroups")}</p>
      ) : (
        <ul className="grid gap-1" data-signature-groups>
          {rows.map((row) => (
            <li key={row.id} style={{ paddingInlineStart: row.indent }}>
              <label className="flex items-center gap-2 text-sm">
                <Checkbox checked={groups.has(row.id)} onChange={(event) => onChange(toggleGroup(groups, row.id, event.target.checked))} />
                {row.name}
              </label>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}

function DefaultsPanel({ draft, onChange }: { draft: SignatureDraft; onChange: (patch: Partial<SignatureDraft>) => void }) {
  const { t } = useTranslation();
  const { names } = useGroups();
  const hintId = useId();
  const chosen = Array.from(draft.groups);
  return (
    <div className="grid gap-3 pt-3">
      <p className="text-sm text-muted-foreground">{t("signatures.form.defaultsHint")}</p>
      <div className="grid gap-1">
        <label className="flex items-center gap-2 text-sm font-medium">
          <Checkbox checked={draft.fallback} aria-describedby={hintId} onChange={(event) => onChange({ fallback: event.target.checked })} />
          {t("signatures.form.fallback")}
        </label>
        <p id={hintId} className="ps-6 text-sm text-muted-foreground">
          {t("signatures.form.fallbackHint")}
        </p>
      </div>
      {chosen.length === 0 ? (
        <p className="text-sm text-muted-foreground">{t("signatures.form.pickGroupsFirst")}</p>
      ) : (
        <ul className="grid gap-1" data-signature-defaults>
          {chosen.map(([id, isDefault]) => {
            const group = names.get(id) ?? id;
            return (
              <li key={id} className="flex items-center gap-2 text-sm">
                <Checkbox
                  checked={isDefault}
                  aria-label={t("signatures.form.defaultIn", { group })}
                  onChange={(event) => onChange({ groups: setGroupDefault(draft.groups, id, event.target.checked) })}
                />
                <span aria-hidden>{group}</span>
              </li>
            );
          })}
        </ul>
      )}
    </div>
  );
}
