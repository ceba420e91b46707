// The update window's page: the offered release with its notes and the
// user's choices, the installation's progress and failure, the return to the
// previous version, the notes of a version just installed, or that the
// application is up to date. It talks to the shell only through the update
// window's commands and makes no REST call.

import { Download, RefreshCw, ShieldCheck, Sparkles, Wrench, type LucideIcon } from "lucide-react";
import { useCallback, useEffect, useRef, useState, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { ShellError, invokeShell } from "@/desktop";
import { useLanguage } from "@/i18n";
import { Alert, Button, Spinner, formatFileSize } from "@/ui";
import {
  chooseView,
  isActive,
  mergeDetails,
  percentage,
  pollInterval,
  releaseDateText,
  type ReleaseDetails,
  type ReleaseNotes,
  type UpdateDetails,
  type UpdateProgress,
} from "./details";

type Action = "update_install" | "update_later" | "update_skip" | "update_next_launch";

function codeOf(error: unknown): string {
  return error instanceof ShellError ? error.code : "internal";
}

export function UpdaterPage() {
  const language = useLanguage();
  const [details, setDetails] = useState<UpdateDetails | null>(null);
  const [unavailable, setUnavailable] = useState(false);
  // Only the answer of the latest details request is kept.
  const latest = useRef(0);

  const load = useCallback(() => {
    const request = ++latest.current;
    return invokeShell<UpdateDetails>("update_details", { language }).then(
      (answer) => {
        if (request === latest.current) setDetails((kept) => mergeDetails(kept, answer));
      },
      () => {
        if (request === latest.current) setUnavailable(true);
      },
    );
  }, [language]);

  useEffect(() => {
    void load();
  }, [load]);

  const active = details !== null && isActive(details.progress);
  useEffect(() => {
    if (!active) return;
    // One request at a time: the next one is asked for a poll interval after the answer, so a
    // slow answer can never overwrite a newer one.
    let stopped = false;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const poll = () => {
      timer = undefined;
      invokeShell<UpdateProgress>("update_progress").then(
        (progress) => {
          if (stopped) return;
          setDetails((kept) => (kept ? { ...kept, progress } : kept));
          timer = setTimeout(poll, pollInterval);
        },
        () => {
          if (!stopped) setUnavailable(true);
        },
      );
    };
    timer = setTimeout(poll, pollInterval);
    return () => {
      stopped = true;
      if (timer !== undefined) clearTimeout(timer);
    };
  }, [active]);

  return (
    <div className="min-h-svh bg-background text-foreground">
      <main id="main" className="mx-auto flex min-h-svh w-full max-w-xl flex-col gap-4 p-6">
        <View details={details} unavailable={unavailable} reload={load} />
      </main>
    </div>
  );
}

function View({
  details,
  unavailable,
  reload,
}: {
  details: UpdateDetails | null;
  unavailable: boolean;
  reload: () => Promise<void>;
}) {
  const { t } = useTranslation();
  const view = chooseView(details, unavailable);
  if (view === "unavailable") return <Alert tone="error" title={t("updater.unavailable")} />;
  if (view === "loading" || !details) {
    return (
      <div className="flex flex-1 items-center justify-center">
        <Spinner className="size-6 text-muted-foreground" />
      </div>
    );
  }
  if (view === "returned") {
    return (
      <>
        <Heading>{t("updater.returnedTitle", { version: details.current })}</Heading>
        <Alert tone="info">{t("updater.returned", { version: details.returned_from })}</Alert>
        <CloseButton reload={reload} />
      </>
    );
  }
  if (view === "whats-new" && details.installed) {
    return (
      <>
        <Heading>{t("updater.whatsNew", { version: details.installed.version })}</Heading>
        <Notes notes={details.installed.notes} />
        <CloseButton reload={reload} />
      </>
    );
  }
  if (view === "offer" && details.offer) {
    return <OfferView current={details.current} offer={details.offer} progress={details.progress} reload={reload} />;
  }
  return <Alert tone="success" title={t("updater.upToDate", { version: details.current })} />;
}

function Heading({ children }: { children: ReactNode }) {
  return <h1 className="text-xl font-semibold">{children}</h1>;
}

function Buttons({ children }: { children: ReactNode }) {
  return <div className="mt-auto flex flex-wrap justify-end gap-2">{children}</div>;
}

/** "Close" of the returned and what's-new views; a failure is ignored. */
function CloseButton({ reload }: { reload: () => Promise<void> }) {
  const { t } = useTranslation();
  const close = () => {
    invokeShell("update_dismiss").then(
      () => reload(),
      () => {},
    );
  };
  return (
    <Buttons>
      <Button variant="outline" onClick={close}>
        {t("updater.close")}
      </Button>
    </Buttons>
  );
}

function OfferView({
  current,
  offer,
  progress,
  reload,
}: {
  current: string;
  offer: ReleaseDetails;
  progress: UpdateProgress;
  reload: () => Promise<void>;
}) {
  const { t, i18n } = useTranslation();
  const language = useLanguage();
  const [actionError, setActionError] = useState<string | null>(null);
  const [pending, setPending] = useState(false);

  const act = async (command: Action) => {
    setActionError(null);
    setPending(true);
    try {
      await invokeShell(command);
      await reload();
    } catch (error) {
      setActionError(codeOf(error));
    } finally {
      setPending(false);
    }
  };

  const date = releaseDateText(offer.released_at, language);
  const facts = [
    t("updater.installed", { version: current }),
    date,
    offer.size !== null ? formatFileSize(offer.size, language) : null,
    offer.channel !== "stable" ? offer.channel : null,
  ].filter((fact): fact is string => fact !== null && fact !== "");

  const failed = progress.state === "failed";
  const actionKey = actionError !== null ? `updater.error.${actionError}` : null;

  return (
    <>
      <div className="grid gap-1">
        <Heading>{t(offer.rollback ? "updater.rollbackTitle" : "updater.title", { version: offer.version })}</Heading>
        <p className="text-sm text-muted-foreground">{facts.join(" · ")}</p>
      </div>
      {offer.mandatory && <Alert tone="error">{t("updater.mandatory")}</Alert>}
      {offer.rollback && <Alert tone="info">{t("updater.rollback")}</Alert>}
      <Notes notes={offer.notes} />
      {failed && progress.error === "busy" && <Alert tone="error">{t("updater.busyFailed")}</Alert>}
      {failed && progress.error !== "busy" && (
        <Alert tone="error" title={t("updater.failed")}>
          {t("updater.code", { code: progress.error ?? "internal" })}
        </Alert>
      )}
      {actionKey !== null && (
        <Alert tone="error">{i18n.exists(actionKey) ? t(actionKey) : t("updater.failed")}</Alert>
      )}
      {isActive(progress) ? (
        <ProgressBlock progress={progress} />
      ) : (
        <Buttons>
          {!offer.mandatory && (
            <>
              <Button variant="ghost" disabled={pending} onClick={() => void act("update_skip")}>
                {t("updater.skip")}
              </Button>
              <Button variant="outline" disabled={pending} onClick={() => void act("update_later")}>
                {t("updater.later")}
              </Button>
            </>
          )}
          <Button variant="outline" disabled={pending} onClick={() => void act("update_next_launch")}>
            {t("updater.nextLaunch")}
          </Button>
          <Button disabled={pending} onClick={() => void act("update_install")}>
            {failed ? <RefreshCw aria-hidden /> : <Download aria-hidden />}
            {failed ? t("updater.retry") : t("updater.install")}
          </Button>
        </Buttons>
      )}
    </>
  );
}

function ProgressBlock({ progress }: { progress: UpdateProgress }) {
  const { t } = useTranslation();
  const percent = percentage(progress);
  const label =
    progress.state === "installing"
      ? t("updater.installing")
      : progress.state === "waiting"
        ? t("updater.waiting")
        : t("updater.downloading", { percent: percent ?? 0 });
  const value = progress.state === "installing" ? 100 : percent;
  return (
    <div className="mt-auto grid gap-2">
      <div role="status" aria-live="polite" className="flex items-center gap-2 text-sm">
        <Spinner />
        <span>{label}</span>
      </div>
      <progress
        className="h-2 w-full overflow-hidden rounded-full accent-primary"
        max={100}
        {...(value !== null ? { value } : {})}
        aria-label={label}
      />
    </div>
  );
}

const sections: { key: keyof ReleaseNotes; icon: LucideIcon }[] = [
  { key: "new", icon: Sparkles },
  { key: "fixed", icon: Wrench },
  { key: "security", icon: ShieldCheck },
];

function Notes({ notes }: { notes: ReleaseNotes }) {
  const { t } = useTranslation();
  const shown = sections.filter(({ key }) => notes[key].length > 0);
  if (shown.length === 0) return <p className="text-sm text-muted-foreground">{t("updater.noNotes")}</p>;
  return (
    <div className="grid max-h-64 min-h-0 gap-4 overflow-y-auto">
      {shown.map(({ key, icon: Icon }) => (
        <section key={key} className="grid gap-1.5">
          <h2 className="flex items-center gap-2 text-sm font-medium">
            <Icon aria-hidden className="size-4 text-primary" />
            {t(`updater.section.${key}`)}
          </h2>
          <ul className="list-disc space-y-1 ps-6 text-sm">
            {notes[key].map((item, index) => (
              <li key={index}>{item}</li>
            ))}
          </ul>
        </section>
      ))}
    </div>
  );
}
