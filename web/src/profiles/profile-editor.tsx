import { useId, useState, type FormEvent } from "react";
import { useTranslation } from "react-i18next";
import { useUsersDirectory } from "@/app-shell";
import { Button, Checkbox, Field, Input, Select, Tabs } from "@/ui";
import { formatNames, maxNameLength, parseExtensions as parseList, type CatalogueEntry, type Formats, type ProfileDraft } from "./model";
import { RightsTable } from "./rights-table";

type Tab = "rights" | "extensions" | "formats" | "users";
const tabs: readonly Tab[] = ["rights", "extensions", "formats", "users"];

export interface ProfileEditorProps {
  draft: ProfileDraft;
  onDraftChange: (draft: ProfileDraft) => void;
  catalogue: readonly CatalogueEntry[];
  readOnly?: boolean;
  saving?: boolean;
  onSave: () => void;
  onCancel: () => void;
}

function ExtensionsFieldset({
  legend,
  list,
  onChange,
  readOnly,
}: {
  legend: string;
  list: readonly string[];
  onChange: (list: string[]) => void;
  readOnly: boolean;
}) {
  const { t } = useTranslation();
  const all = list.includes("*");
  const [text, setText] = useState(all ? "" : list.join(", "));
  return (
    <fieldset className="grid gap-2 rounded-md border p-3">
      <legend className="px-1 text-sm font-medium">{legend}</legend>
      <label className="flex items-center gap-2 text-sm">
        <Checkbox
          checked={all}
          disabled={readOnly}
          onChange={(event) => onChange(event.target.checked ? ["*"] : parseList(text))}
        />
        {t("profiles.allFiles")}
      </label>
      {!all && (
        <Field description={t("profiles.extensionsHint")}>
          <Input
            aria-label={legend}
            placeholder="pdf, docx, jpg"
            value={text}
            readOnly={readOnly}
            autoComplete="off"
            onChange={(event) => {
              setText(event.target.value);
              onChange(parseList(event.target.value));
            }}
          />
        </Field>
      )}
    </fieldset>
  );
}

/** The form of one profile: its name and four tabs; a built-in profile is shown read-only. */
export function ProfileEditor({ draft, onDraftChange, catalogue, readOnly = false, saving = false, onSave, onCancel }: ProfileEditorProps) {
  const { t } = useTranslation();
  const [tab, setTab] = useState<Tab>("rights");
  const directory = useUsersDirectory();
  const nameId = useId();
  const trimmed = draft.name.trim();
  const tooLong = Array.from(trimmed).length > maxNameLength;
  const people = directory.list.filter((person) => person.role === "agent" || person.role === "team_lead");
  const set = (change: Partial<ProfileDraft>) => onDraftChange({ ...draft, ...change });
  const formatOptions = formatNames.map((name) => ({ value: name, label: t(`profiles.formatName.${name}`) }));

  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (!readOnly && trimmed !== "" && !tooLong && !saving) onSave();
  };

  const panels = {
    rights: <RightsTable catalogue={catalogue} grants={draft.rights} readOnly={readOnly} onChange={(rights) => set({ rights })} />,
    extensions: (
      <div className="grid gap-3 sm:grid-cols-2">
        <ExtensionsFieldset legend={t("profiles.download")} list={draft.download} readOnly={readOnly} onChange={(download) => set({ download })} />
        <ExtensionsFieldset legend={t("profiles.upload")} list={draft.upload} readOnly={readOnly} onChange={(upload) => set({ upload })} />
      </div>
    ),
    formats: (
      <div className="grid gap-3 sm:grid-cols-3">
        {(["new", "reply", "forward"] as const).map((kind) => (
          <Field key={kind} label={t(`profiles.format.${kind}`)}>
            <Select
              options={formatOptions}
              value={draft.formats[kind]}
              disabled={readOnly}
              onValueChange={(value) => set({ formats: { ...draft.formats, [kind]: value } as Formats })}
            />
          </Field>
        ))}
      </div>
    ),
    users: (
      <div className="grid gap-2">
        <p className="text-sm text-muted-foreground">{t("profiles.usersHint")}</p>
        <ul className="grid max-h-72 gap-1 overflow-y-auto rounded-md border p-2">
          {people.map((person) => (
            <li key={person.id}>
              <label className="flex items-center gap-2 text-sm">
                <Checkbox
                  checked={draft.userIds.includes(person.id)}
                  disabled={readOnly}
                  onChange={(event) =>
                    set({
                      userIds: event.target.checked
                        ? [...draft.userIds, person.id]
                        : draft.userIds.filter((id) => id !== person.id),
                    })
                  }
                />
                <span>{person.name}</span>
                <span className="text-muted-foreground">{person.email}</span>
              </label>
            </li>
          ))}
        </ul>
      </div>
    ),
  };

  return (
    <form className="grid gap-4 rounded-lg border p-4" onSubmit={submit} noValidate>
      <Field label={t("profiles.name")}>
        <Input
          id={nameId}
          value={draft.name}
          required
          readOnly={readOnly}
          autoComplete="off"
          onChange={(event) => set({ name: event.target.value })}
        />
      </Field>
      <Tabs
        ids={tabs}
        selected={tab}
        onChange={setTab}
        label={t("profiles.tabs")}
        title={(id) => t(`profiles.tab.${id}`)}
        panels={panels}
      />
      <div className="flex gap-2">
        {!readOnly && (
          <Button type="submit" disabled={saving || trimmed === "" || tooLong}>
            {t("profiles.save")}
          </Button>
        )}
        <Button type="button" variant="outline" onClick={onCancel}>
          {t(readOnly ? "profiles.close" : "groups.cancel")}
        </Button>
      </div>
    </form>
  );
}
