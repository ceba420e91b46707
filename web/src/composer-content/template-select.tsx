// The composer's template select: "No template" and the reply context's templates.

import { useId, useMemo } from "react";
import { useTranslation } from "react-i18next";
import { Button, Select } from "@/ui";
import type { TemplateSummary } from "./templates";

/** The select's value of "No template" (the kit's select takes no empty value). */
export const NO_TEMPLATE = "*none";

export interface TemplateSelectProps {
  templates: readonly TemplateSummary[];
  /** The draft's template id; empty for none. */
  value: string;
  /** The reply context failed to load: the select gives way to the failure and a retry. */
  failed?: boolean;
  onRetry?: () => void;
  /** The chosen template's id, or empty for "No template". */
  onChoose: (templateId: string) => void;
  disabled?: boolean;
}

export function TemplateSelect({ templates, value, failed, onRetry, onChoose, disabled }: TemplateSelectProps) {
  const { t } = useTranslation();
  const labelId = useId();
  const options = useMemo(
    () => [{ value: NO_TEMPLATE, label: t("templates.none") }, ...templates.map((template) => ({ value: template.id, label: template.name }))],
    [templates, t],
  );
  if (failed) {
    return (
      <p role="alert" className="flex flex-wrap items-center gap-1 text-sm text-destructive-text">
        {t("templates.loadFailed")}
        <Button type="button" variant="link" size="sm" className="h-auto px-0" onClick={onRetry}>
          {t("common.retry")}
        </Button>
      </p>
    );
  }
  if (templates.length === 0) return null;
  const current = value !== "" && templates.some((template) => template.id === value) ? value : NO_TEMPLATE;
  return (
    <div className="flex items-center gap-2">
      <span id={labelId} className="text-sm text-muted-foreground">
        {t("templates.choose")}
      </span>
      <Select
        aria-labelledby={labelId}
        size="sm"
        options={options}
        value={current}
        disabled={disabled}
        onValueChange={(next) => onChoose(next === NO_TEMPLATE ? "" : next)}
      />
    </div>
  );
}
