// The text view: body text as written, quotes and signatures folded, and web
// addresses shown as disclosures that reveal the whole address.

import { useMemo, useState } from "react";
import { useTranslation } from "react-i18next";
import { platform } from "@/api";
import { Button } from "@/ui";
import { addressSummary, splitMailText, textSegments } from "./mail-text";

function AddressDisclosure({ text, url }: { text: string; url: URL }) {
  const { t } = useTranslation();
  const [copy, setCopy] = useState<"idle" | "done" | "failed">("idle");
  const copyLink = async () => {
    try {
      await navigator.clipboard.writeText(text);
      setCopy("done");
    } catch {
      setCopy("failed");
    }
  };
  return (
    <details className="inline-block align-top" data-slot="mail-address">
      <summary className="cursor-pointer text-primary underline underline-offset-2">{addressSummary(url)}</summary>
      <span className="my-1 grid max-w-xl gap-2 rounded-md border bg-background p-2 text-sm">
        <label className="grid gap-1">
          <span className="text-xs text-muted-foreground">{t("message.linkAddress")}</span>
          <textarea
            readOnly
            rows={3}
            value={text}
            onFocus={(event) => event.currentTarget.select()}
            className="resize-none rounded border bg-muted/40 p-1 font-mono text-xs break-all"
          />
        </label>
        <span className="flex flex-wrap items-center gap-2">
          <Button size="sm" variant="outline" onClick={() => void copyLink()}>
            {t("message.copyLink")}
          </Button>
          {copy === "done" && <span role="status">{t("message.linkCopied")}</span>}
          {copy === "failed" && <span role="status">{t("message.linkCopyFailed")}</span>}
          {platform.kind === "web" && (
            <a href={url.href} target="_blank" rel="noopener noreferrer" className="text-primary underline underline-offset-2">
              {t("message.openLink")}
            </a>
          )}
        </span>
      </span>
    </details>
  );
}

function LinkedText({ text }: { text: string }) {
  const segments = useMemo(() => textSegments(text), [text]);
  return (
    <>
      {segments.map((segment, index) =>
        segment.url ? <AddressDisclosure key={index} text={segment.text} url={segment.url} /> : <span key={index}>{segment.text}</span>,
      )}
    </>
  );
}

export function TextView({ text }: { text: string }) {
  const { t } = useTranslation();
  const parts = useMemo(() => splitMailText(text), [text]);
  if (parts.length === 0) return <p className="text-sm text-muted-foreground">{t("reader.noText")}</p>;
  return (
    <div className="grid gap-2 text-sm break-words whitespace-pre-wrap" data-slot="mail-text">
      {parts.map((part, index) =>
        part.kind === "body" ? (
          <div key={index}>
            <LinkedText text={part.text} />
          </div>
        ) : (
          <details key={index} className="rounded-md border px-3 py-2" data-kind={part.kind}>
            <summary className="cursor-pointer text-xs whitespace-normal text-muted-foreground">
              {part.kind === "quote" ? t("message.showQuote") : t("message.showSignature")}
            </summary>
            <div className="pt-2 text-muted-foreground">
              <LinkedText text={part.text} />
            </div>
          </details>
        ),
      )}
    </div>
  );
}
