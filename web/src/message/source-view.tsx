// The source view: the raw MIME text as the server gave it, read-only.

import { useState } from "react";
import { useTranslation } from "react-i18next";
import { Button, formatFileSize } from "@/ui";

export interface SourceViewProps {
  source: string;
  truncated: boolean;
  size: number;
}

export function SourceView({ source, truncated, size }: SourceViewProps) {
  const { t, i18n } = useTranslation();
  const [copy, setCopy] = useState<"idle" | "done" | "failed">("idle");
  const copySource = async () => {
    try {
      await navigator.clipboard.writeText(source);
      setCopy("done");
    } catch {
      setCopy("failed");
    }
  };
  return (
    <div className="grid gap-2 text-sm">
      <div className="flex flex-wrap items-center gap-3">
        <span className="text-muted-foreground">{t("message.sourceHint", { size: formatFileSize(size, i18n.language) })}</span>
        <Button size="sm" variant="outline" onClick={() => void copySource()}>
          {copy === "done" ? t("message.copied") : truncated ? t("message.copyPreview") : t("message.copySource")}
        </Button>
        {copy === "failed" && <span role="status">{t("message.copyFailed")}</span>}
      </div>
      {truncated && <p className="text-xs text-muted-foreground">{t("message.sourceTruncated")}</p>}
      <textarea
        readOnly
        rows={16}
        spellCheck={false}
        wrap="off"
        aria-label={t("message.sourceLabel")}
        value={source}
        className="w-full resize-y rounded-md border bg-muted/30 p-2 font-mono text-xs"
      />
    </div>
  );
}
