// The composer's text-block tool: a search, a category and the matching blocks; choosing one hands
// it over filled from the reply's variables.

import { TextQuote } from "lucide-react";
import { useDeferredValue, useMemo, useState } from "react";
import { useTranslation } from "react-i18next";
import { fillHtml, fillText, type Variables } from "@/composer-content";
import { ToolPanel } from "@/composer-content";
import { getTextBlocks, getTextBlocksCategories } from "@/public";
import { Input, Select, Spinner } from "@/ui";
import { blockQuery, blockRows, categoryRows, limitCodePoints, SEARCH_MAX } from "./model";

/** A chosen block, filled: HTML for a framed draft, text for a plain one. */
export interface FilledBlock {
  html: string;
  text: string;
}

export interface TextBlockPickerProps {
  variables: Variables;
  onInsert: (block: FilledBlock) => void;
  disabled?: boolean;
}

/** The select's value for every category (the kit's select takes no empty value). */
const ALL = "*";

export function TextBlockPicker({ variables, onInsert, disabled }: TextBlockPickerProps) {
  const { t } = useTranslation();
  return (
    <ToolPanel label={t("textBlocks.insert")} icon={<TextQuote aria-hidden />} disabled={disabled}>
      {(close) => (
        <BlockPanel
          onChoose={(block) => {
            onInsert(block);
            close();
          }}
          variables={variables}
        />
      )}
    </ToolPanel>
  );
}

function BlockPanel({ variables, onChoose }: { variables: Variables; onChoose: (block: FilledBlock) => void }) {
  const { t } = useTranslation();
  const [search, setSearch] = useState("");
  const [category, setCategory] = useState(ALL);
  const deferred = useDeferredValue(search);
  const query = blockQuery(deferred, category === ALL ? "" : category);
  const blocks = getTextBlocks.useQuery<unknown>(query, { meta: { toastHandled: true } });
  const categories = getTextBlocksCategories.useQuery<unknown>({ meta: { toastHandled: true } });
  const options = useMemo(
    () => [{ value: ALL, label: t("textBlocks.allCategories") }, ...categoryRows(categories.data).map((name) => ({ value: name, label: name }))],
    [categories.data, t],
  );
  const rows = blockRows(blocks.data);

  return (
    <>
      <Input
        type="search"
        aria-label={t("textBlocks.search")}
        placeholder={t("textBlocks.search")}
        value={search}
        autoFocus
        onChange={(event) => setSearch(limitCodePoints(event.target.value, SEARCH_MAX))}
      />
      <Select aria-label={t("textBlocks.category")} size="sm" options={options} value={category} onValueChange={setCategory} />
      {blocks.isPending ? (
        <Spinner />
      ) : blocks.isError ? (
        <p role="alert" className="text-sm text-destructive-text">
          {t("textBlocks.loadFailed")}
        </p>
      ) : rows.length === 0 ? (
        <p className="text-sm text-muted-foreground">{t("textBlocks.nothingFound")}</p>
      ) : (
        <ul aria-label={t("textBlocks.insert")} className="grid max-h-64 gap-0.5 overflow-y-auto">
          {rows.map((block) => {
            const small = [block.category ?? "", block.shared ? t("textBlocks.sharedBadge") : ""].filter((part) => part !== "").join(" · ");
            return (
              <li key={block.id}>
                <button
                  type="button"
                  data-text-block-choice={block.id}
                  className="grid w-full rounded px-2 py-1 text-start hover:bg-muted focus-visible:outline-2 focus-visible:outline-ring"
                  onClick={() => onChoose({ html: fillHtml(block.body_html, variables), text: fillText(block.body_text, variables) })}
                >
                  <span className="text-sm font-medium">{block.name}</span>
                  {small !== "" && <span className="text-xs text-muted-foreground">{small}</span>}
                </button>
              </li>
            );
          })}
        </ul>
      )}
    </>
  );
}
