// The HTML view: the safe document in a sandboxed frame without scripts,
// clicks on its links caught and sent through the platform after the
// look-alike check.

import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { platform } from "@/api";
import { Button, useModal } from "@/ui";
import { isSafeMailLink, lookAlike, type LookAlike } from "./links";
import { buildMailDocument } from "./mail-document";
import { useFrameHeight } from "./use-frame-height";
import { useResolvedPictures } from "./use-resolved-pictures";

/** The frame may be read by the page (height, clicks), and may do nothing itself. */
export const MAIL_FRAME_SANDBOX = "allow-same-origin";

interface Warning extends LookAlike {
  href: string;
}

/** What a click in the frame does: nothing, block it, open the address, or warn first. */
export type LinkDecision = { kind: "ignore" } | { kind: "block" } | { kind: "open"; href: string } | { kind: "warn"; warning: Warning };

export function decideLinkClick(target: EventTarget | null): LinkDecision {
  const element = target && typeof (target as Element).closest === "function" ? (target as Element) : (target as Node | null)?.parentElement ?? null;
  const anchor = element?.closest("a") ?? null;
  if (!anchor) return { kind: "ignore" };
  const href = anchor.getAttribute("href") ?? "";
  if (!isSafeMailLink(href)) return { kind: "block" };
  const hosts = lookAlike(anchor.textContent ?? "", href);
  return hosts ? { kind: "warn", warning: { ...hosts, href } } : { kind: "open", href };
}

function LinkWarning({ warning, onClose }: { warning: Warning; onClose: (open: boolean) => void }) {
  const { t } = useTranslation();
  const cancel = useRef<HTMLButtonElement | null>(null);
  const ref = useModal(cancel);
  return (
    <dialog
      ref={ref}
      aria-labelledby="mail-link-warning-title"
      onCancel={(event) => {
        event.preventDefault();
        onClose(false);
      }}
      onClose={() => onClose(false)}
      className="m-auto w-lg max-w-[calc(100%-2rem)] rounded-lg border bg-background text-foreground shadow-lg backdrop:bg-black/50"
    >
      <div className="grid gap-3 p-6">
        <h2 id="mail-link-warning-title" className="text-lg font-semibold">
          {t("message.linkWarningTitle")}
        </h2>
        <p>{t("message.linkWarningShown", { site: warning.shown })}</p>
        <p>{t("message.linkWarningReal", { site: warning.real })}</p>
        <p className="font-mono text-xs break-all text-muted-foreground">{warning.href}</p>
        <div className="flex justify-end gap-2 pt-2">
          <Button ref={cancel} variant="outline" onClick={() => onClose(false)}>
            {t("message.linkWarningCancel")}
          </Button>
          <Button variant="destructive" onClick={() => onClose(true)}>
            {t("message.linkWarningOpen")}
          </Button>
        </div>
      </div>
    </dialog>
  );
}

export interface HtmlViewProps {
  html: string;
}

export function HtmlView({ html }: HtmlViewProps) {
  const { t } = useTranslation();
  const pictures = useResolvedPictures(html);
  const labels = useMemo(() => ({ quote: t("message.showQuote"), signature: t("message.showSignature") }), [t]);
  const { ready, map } = pictures;
  const document = useMemo(() => (ready ? buildMailDocument(html, labels, map) : null), [html, labels, ready, map]);
  const { ref, height } = useFrameHeight(document ?? "");
  const [warning, setWarning] = useState<Warning | null>(null);

  const onClick = useCallback((event: MouseEvent) => {
    const decision = decideLinkClick(event.target);
    if (decision.kind === "ignore") return;
    event.preventDefault();
    if (decision.kind === "open") void platform.openExternal(decision.href);
    else if (decision.kind === "warn") setWarning(decision.warning);
  }, []);

  // The listener goes onto the frame's document on every load: each load brings a new document.
  useEffect(() => {
    const frame = ref.current;
    if (!frame) return;
    let attached: Document | null = null;
    const attach = () => {
      attached?.removeEventListener("click", onClick);
      attached = frame.contentDocument;
      attached?.addEventListener("click", onClick);
    };
    frame.addEventListener("load", attach);
    if (frame.contentDocument?.readyState === "complete") attach();
    return () => {
      frame.removeEventListener("load", attach);
      attached?.removeEventListener("click", onClick);
    };
  }, [ref, onClick, document]);

  if (document === null || document === "") return null;
  return (
    <>
      <iframe
        ref={ref}
        srcDoc={document}
        sandbox={MAIL_FRAME_SANDBOX}
        referrerPolicy="no-referrer"
        title={t("message.htmlTitle")}
        height={height}
        className="block w-full border-0 bg-white"
      />
      {warning && (
        <LinkWarning
          warning={warning}
          onClose={(open) => {
            setWarning(null);
            if (open) void platform.openExternal(warning.href);
          }}
        />
      )}
    </>
  );
}
