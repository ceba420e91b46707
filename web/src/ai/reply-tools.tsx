// The AI tools of the reply composer: "Reply with AI", reply translation with its freshness rule,
// and dictation. What the AI gives enters the composer only as plain text, through the composer's
// text replacement; the translation is compared with exactly the text that would be sent.

import { Mic, Sparkles, X } from "lucide-react";
import { useEffect, useRef, useState, useSyncExternalStore, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { platform } from "@/api";
import type { ComposerApi, ComposerParts } from "@/composer/parts";
import { postTicketsByTicketAiDictation, postTicketsByTicketAiReply, postTicketsByTicketReplyTranslation } from "@/public";
import { Button, cn, Select, Spinner } from "@/ui";
import { browserRecorder, canDictate, Dictation, idleDictation, pageTimers, type TranscriptionAnswer } from "./dictation";
import { agentLanguage } from "./languages";
import { aiErrorKey, formatElapsed, initialReplyTranslation, isFresh, offeredLanguages, translationOutcome, type ReplyTranslation } from "./rules";
import { useAiAvailable } from "./status";

interface DraftAnswer {
  text: string;
  customer_language?: string | null;
}

/** The composer's dictation machine, made on the first start; disposed when the composer goes. */
function useDictation(ticket: string, language: string, onResult: (answer: TranscriptionAnswer) => void) {
  const latest = useRef({ onResult, language });
  useEffect(() => {
    latest.current = { onResult, language };
  });
  const [machine, setMachine] = useState<Dictation | null>(null);
  useEffect(() => {
    if (!machine) return;
    machine.reopen();
    // Leaving the composer cancels a running recording and drops a transcription on its way.
    return () => machine.dispose();
  }, [machine]);
  const state = useSyncExternalStore(machine?.subscribe ?? noSubscribe, machine?.snapshot ?? idleSnapshot);
  const start = () => {
    let current = machine;
    if (!current) {
      current = new Dictation({
        microphone: () => navigator.mediaDevices.getUserMedia({ audio: true }),
        supports: (type) => MediaRecorder.isTypeSupported(type),
        recorder: browserRecorder,
        transcribe: (recording, signal) => postTicketsByTicketAiDictation.fetch<TranscriptionAnswer>(ticket, recording, { language: latest.current.language }, { signal }),
        onResult: (answer) => latest.current.onResult(answer),
        desktop: platform.kind === "desktop",
        timers: pageTimers,
        warn: (message, name) => console.warn(message, name),
      });
      setMachine(current);
    }
    void current.start();
  };
  return { machine, state, start, offered: canDictate() };
}

const noSubscribe = () => () => {};
const idleSnapshot = () => idleDictation;

export function useReplyAiTools(api: ComposerApi): ComposerParts {
  const { t, i18n } = useTranslation();
  const available = useAiAvailable();
  const agent = agentLanguage(i18n.language);
  const [translation, setTranslation] = useState<ReplyTranslation>(initialReplyTranslation);
  const [customer, setCustomer] = useState<string | null>(null);
  // A translation asked for together with a replacement of the text: it runs once the composer
  // shows the new text, so that it translates exactly what would be sent.
  const translateNext = useRef<{ language: string } | null>(null);
  const [replaced, setReplaced] = useState(0);

  const translate = postTicketsByTicketReplyTranslation.useMutation<{ text: string }>({ meta: { toastHandled: true } });
  const draft = postTicketsByTicketAiReply.useMutation<DraftAnswer>({ meta: { toastHandled: true } });

  const runTranslation = (text: string, language: string) => {
    if (text.trim() === "") return;
    translate.mutate(
      { id: api.ticket, data: { text, target: language } },
      { onSuccess: (answer) => setTranslation((old) => ({ ...old, result: { source: text, language, text: answer.text } })) },
    );
  };

  useEffect(() => {
    const next = translateNext.current;
    if (!next) return;
    translateNext.current = null;
    runTranslation(api.outgoingText, next.language);
    // The text and the replacement are what matter; the mutation's identity changes every render.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [replaced, api.outgoingText]);

  const translateAfterReplacing = (language: string) => {
    translateNext.current = { language };
    setReplaced((n) => n + 1);
  };

  /** Puts an AI text into the composer and, for a customer language other than the agent's, translates it. */
  const takeText = (text: string, customerLanguage: string | null | undefined) => {
    api.replaceText(text);
    const lower = customerLanguage?.trim().toLowerCase() ?? "";
    if (lower !== "") setCustomer(lower);
    if (lower !== "" && lower !== agent) {
      setTranslation({ active: true, language: lower, result: null });
      translateAfterReplacing(lower);
    }
  };

  const dictation = useDictation(api.ticket, agent, (answer) => takeText(answer.text, answer.customer_language));

  if (!available) return {};

  const outcome = translationOutcome(translation, api.outgoingText);
  const fresh = isFresh(translation, api.outgoingText);
  const recording = dictation.state.phase === "recording";
  const sendingVoice = dictation.state.phase === "sending";

  const tools: ReactNode = (
    <span className="flex flex-wrap items-center gap-1">
      <Button
        size="sm"
        variant="ghost"
        disabled={api.busy || draft.isPending}
        onClick={() =>
          draft.mutate(
            { id: api.ticket, data: { language: agent } },
            {
              onSuccess: (answer) => {
                api.replaceText(answer.text);
                const lower = answer.customer_language?.trim().toLowerCase() || translation.language;
                setCustomer(lower);
                setTranslation({ active: true, language: lower, result: null });
                translateAfterReplacing(lower);
              },
            },
          )
        }
      >
        {draft.isPending ? <Spinner /> : <Sparkles aria-hidden />}
        {t("ai.draft")}
      </Button>
      {!translation.active && (
        <Button size="sm" variant="ghost" disabled={api.busy} onClick={() => setTranslation((old) => ({ ...old, active: true }))}>
          {t("ai.viaTranslation")}
        </Button>
      )}
      {dictation.offered && !recording && (
        <Button size="sm" variant="ghost" disabled={api.busy || sendingVoice} aria-busy={sendingVoice || undefined} onClick={dictation.start}>
          {sendingVoice ? <Spinner /> : <Mic aria-hidden />}
          {sendingVoice ? t("ai.dictation.writing") : t("ai.dictate")}
        </Button>
      )}
      {recording && (
        <span data-dictation="recording" className="flex items-center gap-1 text-sm">
          <span aria-hidden className="size-2 animate-pulse rounded-full bg-destructive" />
          <span role="status">{t("ai.dictation.recording", { time: formatElapsed(dictation.state.elapsed) })}</span>
          <Button size="sm" variant="outline" onClick={() => dictation.machine?.done()}>
            {t("ai.dictation.stop")}
          </Button>
          <Button size="icon-sm" variant="ghost" aria-label={t("ai.dictation.cancel")} title={t("ai.dictation.cancel")} onClick={() => dictation.machine?.cancel()}>
            <X aria-hidden />
          </Button>
        </span>
      )}
      {draft.isError && (
        <span role="alert" className="text-sm text-destructive">
          {t(aiErrorKey(draft.error))}
        </span>
      )}
    </span>
  );

  const languages = offeredLanguages(customer).map((code) => ({ value: code, label: code.toUpperCase() }));
  const last = translation.result?.text;
  const panel: ReactNode = (
    <>
      {dictation.state.failure && (
        <p role="alert" className="text-sm text-destructive">
          {t(dictation.state.failure)}
        </p>
      )}
      {dictation.state.transcript !== null && (
        <section aria-label={t("ai.dictation.heard")} className="flex items-start gap-2 rounded-md border bg-muted/40 p-2 text-sm">
          <div className="grid flex-1 gap-1">
            <span className="text-xs font-medium">{t("ai.dictation.heard")}</span>
            <p className="whitespace-pre-wrap">{dictation.state.transcript}</p>
          </div>
          <Button size="icon-sm" variant="ghost" aria-label={t("ai.dictation.hide")} title={t("ai.dictation.hide")} onClick={() => dictation.machine?.dismissTranscript()}>
            <X aria-hidden />
          </Button>
        </section>
      )}
      {translation.active && (
        <section aria-label={t("ai.outgoing")} data-reply-translation={fresh ? "fresh" : "stale"} className="grid gap-2 rounded-md border p-2 text-sm">
          <div className="flex flex-wrap items-center gap-2">
            <span id={`reply-translation-${api.ticket}`} className="font-medium">
              {t("ai.outgoing")}
            </span>
            <Select
              size="sm"
              aria-labelledby={`reply-translation-${api.ticket}`}
              className="w-auto"
              options={languages}
              value={translation.language}
              onValueChange={(language) => setTranslation((old) => ({ ...old, language }))}
            />
            <Button
              size="sm"
              variant={fresh ? "outline" : "default"}
              disabled={api.outgoingText.trim() === "" || translate.isPending}
              onClick={() => runTranslation(api.outgoingText, translation.language)}
            >
              {translate.isPending && <Spinner />}
              {t("ai.refresh")}
            </Button>
            <Button
              size="icon-sm"
              variant="ghost"
              className="ms-auto"
              aria-label={t("ai.stop")}
              title={t("ai.stop")}
              onClick={() => {
                setTranslation((old) => ({ ...old, active: false, result: null }));
                translate.reset();
              }}
            >
              <X aria-hidden />
            </Button>
          </div>
          {!fresh && <p className="text-xs text-muted-foreground">{last !== undefined ? t("ai.stale") : t("ai.notYet")}</p>}
          {last !== undefined && <p className={cn("whitespace-pre-wrap", !fresh && "text-muted-foreground opacity-60")}>{last}</p>}
          {translate.isError && (
            <p role="alert" className="text-destructive">
              {t(aiErrorKey(translate.error))}
            </p>
          )}
        </section>
      )}
    </>
  );

  return { aiTools: tools, aiPanel: panel, ...outcome };
}
