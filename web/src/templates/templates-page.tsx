// The reply templates settings page: choosing what to edit, the editor, the defaults and the
// shared text blocks.

import { useQueryClient } from "@tanstack/react-query";
import { Plus } from "lucide-react";
import { useCallback, useMemo, useState } from "react";
import { useTranslation } from "react-i18next";
import { getReplyTemplates } from "@/public";
import { TextBlockList } from "@/text-blocks";
import { Alert, Button, Select, Spinner } from "@/ui";
import { refreshReplyTemplates, templatesAnswer } from "./model";
import { TemplateDefaults } from "./template-defaults";
import { TemplateEditor } from "./template-editor";

/** The select's value of the new template. */
const NEW = "*new";

export function TemplatesPage() {
  const { t } = useTranslation();
  const client = useQueryClient();
  const query = getReplyTemplates.useQuery<unknown>({ meta: { toastHandled: true } });
  const answer = useMemo(() => templatesAnswer(query.data), [query.data]);
  const [selected, setSelected] = useState<string | null>(null);
  const [dirty, setDirty] = useState(false);
  const [build, setBuild] = useState(0);
  const template = selected === null ? null : (answer.templates.find((candidate) => candidate.id === selected) ?? null);
  const shownId = template?.id ?? null;
  const options = useMemo(
    () => [{ value: NEW, label: t("templates.draftOption") }, ...answer.templates.map((entry) => ({ value: entry.id, label: entry.name }))],
    [answer.templates, t],
  );

  const open = useCallback((id: string | null) => {
    setSelected(id);
    setDirty(false);
    setBuild((count) => count + 1);
  }, []);
  const reload = useCallback(async () => {
    await refreshReplyTemplates(client);
    setDirty(false);
    setBuild((count) => count + 1);
  }, [client]);

  return (
    <div className="mx-auto grid w-full max-w-4xl gap-6 p-6">
      <header className="grid gap-1">
        <h1 className="text-xl font-semibold">{t("templates.title")}</h1>
        <p className="text-sm text-muted-foreground">{t("templates.subtitle")}</p>
      </header>
      {query.isPending ? (
        <Spinner className="size-5" />
      ) : query.isError && query.data === undefined ? (
        <Alert tone="error">
          <div className="grid justify-items-start gap-2">
            {t("templates.error.failed")}
            <Button type="button" variant="outline" onClick={() => void query.refetch()}>
              {t("common.retry")}
            </Button>
          </div>
        </Alert>
      ) : (
        <>
          <section className="grid gap-4">
            <div className="flex flex-wrap items-center gap-3">
              <Select
                aria-label={t("templates.select")}
                className="w-72 max-w-full"
                options={options}
                value={shownId ?? NEW}
                disabled={dirty}
                onValueChange={(value) => open(value === NEW ? null : value)}
              />
              <Button type="button" variant="outline" disabled={dirty || shownId === null} onClick={() => open(null)}>
                <Plus aria-hidden />
                {t("templates.create")}
              </Button>
            </div>
            {dirty && <p className="text-sm text-muted-foreground">{t("templates.unsaved")}</p>}
            <TemplateEditor
              key={`${shownId ?? "new"}:${build}`}
              template={template}
              onDirtyChange={setDirty}
              onSaved={open}
              onDeleted={() => open(null)}
              onReload={() => void reload()}
            />
          </section>
          <TemplateDefaults templates={answer.templates} defaults={answer.defaults} />
          <TextBlockList shared />
        </>
      )}
    </div>
  );
}
