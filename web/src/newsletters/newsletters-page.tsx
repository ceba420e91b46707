// The newsletter sender rules: an address or a domain that is always, or never, a newsletter.

import { useQueryClient, type QueryClient } from "@tanstack/react-query";
import { Trash2 } from "lucide-react";
import { useMemo, useState, type FormEvent } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "@/app-shell";
import { ApiError, deleteSettingsNewsletterSendersBySender, getSettingsNewsletterSenders, postSettingsNewsletterSenders } from "@/public";
import { Alert, Button, Field, Input, Select, Spinner } from "@/ui";

export type Verdict = "newsletter" | "request";

export interface SenderRule {
  id: string;
  pattern: string;
  kind: "address" | "domain";
  verdict: Verdict;
}

const rulesKey = getSettingsNewsletterSenders.queryKey();

/** Every query about tickets: lists, counts and single tickets alike. */
export function refreshTickets(client: QueryClient): Promise<void> {
  return client.invalidateQueries({
    predicate: (query) => {
      const first = query.queryKey[0];
      return typeof first === "string" && (first === "/tickets" || first.startsWith("/tickets/"));
    },
  });
}

function RuleForm() {
  const { t } = useTranslation();
  const client = useQueryClient();
  const [pattern, setPattern] = useState("");
  const [verdict, setVerdict] = useState<Verdict>("newsletter");
  const [invalid, setInvalid] = useState(false);
  const add = postSettingsNewsletterSenders.useMutation<{ moved?: number }>({ meta: { toastHandled: true } });
  const verdicts = useMemo(
    () => [
      { value: "newsletter", label: t("newsletter.verdict.newsletter") },
      { value: "request", label: t("newsletter.verdict.request") },
    ],
    [t],
  );
  const trimmed = pattern.trim();

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (trimmed === "" || add.isPending) return;
    try {
      const answer = await add.mutateAsync({ data: { pattern: trimmed, verdict } });
      setPattern("");
      toast.success(t("newsletter.ruleSaved", { count: typeof answer?.moved === "number" ? answer.moved : 0 }));
      void client.invalidateQueries({ queryKey: rulesKey });
      void refreshTickets(client);
    } catch (error) {
      if (error instanceof ApiError && error.status === 400) setInvalid(true);
      else toast.error(t("newsletter.failed"));
    }
  };

  return (
    <form onSubmit={(event) => void submit(event)} noValidate className="flex flex-wrap items-start gap-3">
      <Field label={t("newsletter.pattern")} error={invalid ? t("newsletter.patternInvalid") : undefined} className="min-w-60 flex-1">
        <Input
          value={pattern}
          placeholder="news@shop.example, mailer.example"
          onChange={(event) => {
            setPattern(event.target.value);
            setInvalid(false);
          }}
        />
      </Field>
      <div className="grid gap-1.5">
        <span id="newsletter-verdict" className="text-sm leading-none font-medium">
          {t("newsletter.verdict")}
        </span>
        <Select aria-labelledby="newsletter-verdict" options={verdicts} value={verdict} onValueChange={(value) => setVerdict(value as Verdict)} />
      </div>
      <Button type="submit" className="mt-5" disabled={add.isPending || trimmed === ""}>
        {add.isPending && <Spinner />}
        {t("newsletter.addRule")}
      </Button>
    </form>
  );
}

function RuleRow({ rule }: { rule: SenderRule }) {
  const { t } = useTranslation();
  const client = useQueryClient();
  const remove = deleteSettingsNewsletterSendersBySender.useMutation({ meta: { toastHandled: true } });
  const forget = async () => {
    try {
      await remove.mutateAsync({ id: rule.id });
      toast.success(t("newsletter.ruleForgotten"));
      void client.invalidateQueries({ queryKey: rulesKey });
    } catch {
      toast.error(t("newsletter.failed"));
    }
  };
  return (
    <li data-sender-rule={rule.id} className="flex items-center gap-3 rounded-lg border px-4 py-2">
      <span className="min-w-0 flex-1 font-medium break-all">{rule.pattern}</span>
      <span className="text-sm text-muted-foreground">{t(rule.kind === "domain" ? "newsletter.kind.domain" : "newsletter.kind.address")}</span>
      <span className="text-sm">{t(rule.verdict === "request" ? "newsletter.verdict.request" : "newsletter.verdict.newsletter")}</span>
      <Button
        type="button"
        variant="ghost"
        size="icon-sm"
        aria-label={t("newsletter.forget", { pattern: rule.pattern })}
        disabled={remove.isPending}
        onClick={() => void forget()}
      >
        <Trash2 aria-hidden />
      </Button>
    </li>
  );
}

export function NewslettersPage() {
  const { t } = useTranslation();
  const query = getSettingsNewsletterSenders.useQuery<readonly SenderRule[]>({ meta: { toastHandled: true } });
  const rules = Array.isArray(query.data) ? query.data : [];
  return (
    <div className="mx-auto grid w-full max-w-3xl gap-4 p-6">
      <div className="grid gap-1">
        <h1 className="text-xl font-semibold">{t("newsletter.settingsTitle")}</h1>
        <p className="text-sm text-muted-foreground">{t("newsletter.settingsHint")}</p>
      </div>
      <RuleForm />
      {query.isPending ? (
        <Spinner className="size-5" />
      ) : query.isError ? (
        <Alert tone="error">{t("newsletter.settingsError")}</Alert>
      ) : rules.length === 0 ? (
        <p className="text-sm text-muted-foreground">{t("newsletter.noRules")}</p>
      ) : (
        <ul aria-label={t("newsletter.rules")} className="grid gap-2">
          {rules.map((rule) => (
            <RuleRow key={rule.id} rule={rule} />
          ))}
        </ul>
      )}
    </div>
  );
}
