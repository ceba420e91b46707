import { Check, Copy, Download } from "lucide-react";
import { useId, useState } from "react";
import { useTranslation } from "react-i18next";
import { Alert, Button } from "@/ui";
import { AuthHeading } from "./layout";
import { saveBlob } from "@/start/save-blob";

export const RECOVERY_FILE_NAME = "corvane-recovery-codes.txt";

export interface RecoveryCodesProps {
  codes: readonly string[];
  embedded?: boolean;
  onContinue: () => void;
}

/** The recovery codes, shown once, with copy, download and the confirmation that they are stored. */
export function RecoveryCodes({ codes, embedded = false, onContinue }: RecoveryCodesProps) {
  const { t } = useTranslation();
  const confirmId = useId();
  const [copied, setCopied] = useState(false);
  const [stored, setStored] = useState(false);

  const copy = async () => {
    try {
      await navigator.clipboard.writeText(codes.join("\n"));
      setCopied(true);
    } catch {
      // A refused clipboard write leaves the button as it was; the codes stay on the page.
      setCopied(false);
    }
  };

  const download = () => {
    saveBlob(new Blob([`${codes.join("\n")}\n`], { type: "text/plain" }), RECOVERY_FILE_NAME);
  };

  return (
    <div className="grid gap-4">
      {embedded ? (
        <div className="grid gap-1">
          <h3 className="text-sm font-semibold">{t("auth.codes.title")}</h3>
          <p className="text-sm text-muted-foreground">{t("auth.codes.subtitle")}</p>
        </div>
      ) : (
        <AuthHeading title={t("auth.codes.title")} subtitle={t("auth.codes.subtitle")} />
      )}
      <Alert tone="info">{t("auth.codes.warning")}</Alert>
      <ul aria-label={t("auth.codes.title")} className="grid grid-cols-2 gap-x-6 gap-y-1.5 rounded-lg border bg-muted px-4 py-3 font-mono text-sm">
        {codes.map((code, index) => (
          <li key={`${index}:${code}`}>{code}</li>
        ))}
      </ul>
      <div className="flex gap-2">
        <Button type="button" variant="outline" onClick={() => void copy()}>
          {copied ? <Check aria-hidden /> : <Copy aria-hidden />}
          {t(copied ? "auth.codes.copied" : "auth.codes.copy")}
        </Button>
        <Button type="button" variant="outline" onClick={download}>
          <Download aria-hidden />
          {t("auth.codes.download")}
        </Button>
      </div>
      <label htmlFor={confirmId} className="flex items-start gap-2 text-sm">
        <input
          id={confirmId}
          type="checkbox"
          className="mt-0.5 size-4 accent-primary"
          checked={stored}
          onChange={(event) => setStored(event.target.checked)}
        />
        {t("auth.codes.confirm")}
      </label>
      <Button type="button" size="form" className="w-full" disabled={!stored} onClick={onContinue}>
        {t("auth.codes.continue")}
      </Button>
    </div>
  );
}
