import { useMemo, useState } from "react";
import { useTranslation } from "react-i18next";
import type { RightGrant } from "@/app-shell";
import { Checkbox, Field, Input } from "@/ui";
import { sections, toggleGrant, type CatalogueEntry } from "./model";

export interface RightsTableProps {
  catalogue: readonly CatalogueEntry[];
  grants: readonly RightGrant[];
  onChange: (grants: RightGrant[]) => void;
  readOnly?: boolean;
}

/** The label of a right: its text, or the server's key for a right this interface does not know. */
export function useRightLabel(): (key: string) => string {
  const { t } = useTranslation();
  return (key) => t(`profiles.right.${key}`, { defaultValue: key });
}

/** The rights of a profile by section, a box for "All" and, for personal rights, one for "Own". */
export function RightsTable({ catalogue, grants, onChange, readOnly = false }: RightsTableProps) {
  const { t, i18n } = useTranslation();
  const labelOf = useRightLabel();
  const [search, setSearch] = useState("");
  const language = i18n.language;
  const groups = useMemo(() => {
    const needle = search.toLocaleLowerCase(language);
    return sections
      .map((section) => ({
        section,
        entries: catalogue.filter(
          (entry) => entry.section === section && labelOf(entry.key).toLocaleLowerCase(language).includes(needle),
        ),
      }))
      .filter((group) => group.entries.length > 0);
    // The labels follow the language.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [catalogue, search, language]);

  return (
    <div className="grid gap-3">
      <Field label={t("profiles.searchRights")}>
        <Input type="search" value={search} autoComplete="off" onChange={(event) => setSearch(event.target.value)} />
      </Field>
      <table className="w-full text-sm">
        <thead>
          <tr className="border-b text-start">
            <th scope="col" className="py-1.5 text-start font-medium">
              {t("profiles.rightColumn")}
            </th>
            <th scope="col" className="w-16 py-1.5 font-medium">
              {t("profiles.scopeAll")}
            </th>
            <th scope="col" className="w-16 py-1.5 font-medium">
              {t("profiles.scopeOwn")}
            </th>
          </tr>
        </thead>
        {groups.map(({ section, entries }) => (
          <tbody key={section}>
            <tr>
              <th scope="rowgroup" colSpan={3} className="pt-3 pb-1 text-start text-xs font-medium text-muted-foreground uppercase">
                {t(`profiles.section.${section}`)}
              </th>
            </tr>
            {entries.map((entry) => {
              const grant = grants.find((candidate) => candidate.right === entry.key);
              const name = labelOf(entry.key);
              return (
                <tr key={entry.key} className="border-b last:border-b-0">
                  <th scope="row" className="py-1.5 text-start font-normal">
                    {name}
                  </th>
                  <td className="text-center">
                    <Checkbox
                      aria-label={t("profiles.grantAll", { name })}
                      checked={grant?.scope === "all"}
                      disabled={readOnly}
                      onChange={(event) => onChange(toggleGrant(grants, entry, "all", event.target.checked))}
                    />
                  </td>
                  <td className="text-center">
                    {entry.personal && (
                      <Checkbox
                        aria-label={t("profiles.grantOwn", { name })}
                        checked={grant !== undefined}
                        disabled={readOnly || grant?.scope === "all"}
                        onChange={(event) => onChange(toggleGrant(grants, entry, "own", event.target.checked))}
                      />
                    )}
                  </td>
                </tr>
              );
            })}
          </tbody>
        ))}
      </table>
    </div>
  );
}
