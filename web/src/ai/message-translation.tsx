// Translation of one received message into the agent's language: a button for the message view's
// toolbar and the result panel. The result lives as long as the message view.

import { X } from "lucide-react";
import { useState, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { postTicketsByTicketMessagesByMessageTranslation } from "@/public";
import { Button, Spinner } from "@/ui";
import { agentLanguage } from "./languages";
import { aiErrorKey } from "./rules";
import { useAiAvailable } from "./status";

interface MessageTranslationAnswer {
  source_language?: string | null;
  subject?: string | null;
  text?: string | null;
}

export interface MessageTranslationParts {
  /** The toolbar button; null while the AI tools are not shown. */
  button: ReactNode;
  /** The result or failure panel; null when there is none. */
  panel: ReactNode;
}

export function useMessageTranslation(ticket: string, message: string): MessageTranslationParts {
  const { t, i18n } = useTranslation();
  const available = useAiAvailable();
  const [result, setResult] = useState<MessageTranslationAnswer | null>(null);
  const translate = postTicketsByTicketMessagesByMessageTranslation.useMutation<MessageTranslationAnswer>({
    meta: { toastHandled: true },
    onSuccess: (answer) => setResult(answer),
    onError: () => setResult(null),
  });

  if (!available) return { button: null, panel: null };

  const button = (
    <Button
      size="sm"
      variant="ghost"
      disabled={translate.isPending}
      aria-busy={translate.isPending || undefined}
      onClick={() => translate.mutate({ ticket, message, data: { target: agentLanguage(i18n.language) } })}
    >
      {translate.isPending && <Spinner />}
      {t("ai.translate")}
    </Button>
  );

  let panel: ReactNode = null;
  if (translate.isError) {
    panel = (
      <p role="alert" className="text-sm text-destructive">
        {t(aiErrorKey(translate.error))}
      </p>
    );
  } else if (result) {
    const from = (result.source_language ?? "").toUpperCase();
    panel = (
      <section aria-label={t("ai.translation")} data-message-translation className="grid gap-1 rounded-md border bg-muted/40 p-3 text-sm">
        <div className="flex items-center gap-2">
          <h4 className="font-medium">{t("ai.translation")}</h4>
          {from && <span className="text-xs text-muted-foreground">{t("ai.translatedFrom", { from })}</span>}
          <Button
            size="icon-sm"
            variant="ghost"
            className="ms-auto"
            aria-label={t("ai.hideTranslation")}
            title={t("ai.hideTranslation")}
            onClick={() => {
              setResult(null);
              translate.reset();
            }}
          >
            <X aria-hidden />
          </Button>
        </div>
        {result.subject && <p className="font-semibold">{result.subject}</p>}
        <p className="whitespace-pre-wrap">{result.text ?? ""}</p>
      </section>
    );
  }
  return { button, panel };
}
