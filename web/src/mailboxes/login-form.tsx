// New sign-in data for a mailbox whose provider no longer takes the stored password. The password
// lives only in this form: the request's variables are dropped as soon as it has run.

import { useState, type FormEvent } from "react";
import { useTranslation } from "react-i18next";
import { ApiError } from "@/public";
import { Alert, Button, Field, Input, Spinner } from "@/ui";
import { loginBody, type Mailbox } from "./model";
import { useLoginChange } from "./queries";
import { MailboxPasswordInput } from "./shared";

type Outcome = { kind: "saved" } | { kind: "refused"; message: string } | { kind: "failed" } | null;

export function MailboxLoginForm({ mailbox }: { mailbox: Mailbox }) {
  const { t } = useTranslation();
  const [username, setUsername] = useState("");
  const [password, setPassword] = useState("");
  const [outcome, setOutcome] = useState<Outcome>(null);
  const change = useLoginChange();

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (password === "" || change.isPending) return;
    setOutcome(null);
    try {
      await change.mutateAsync({ id: mailbox.id, data: loginBody(username, password) });
      setPassword("");
      setOutcome({ kind: "saved" });
    } catch (error) {
      if (error instanceof ApiError && error.status === 422) setOutcome({ kind: "refused", message: error.message });
      else setOutcome({ kind: "failed" });
    } finally {
      change.reset();
    }
  };

  return (
    <form onSubmit={(event) => void submit(event)} noValidate className="grid max-w-md gap-4">
      <p className="text-sm">{t(mailbox.status === "degraded" ? "mailboxes.relogin.refused" : "mailboxes.relogin.hint")}</p>
      <Field label={t("mailboxes.login.username")} description={t("mailboxes.relogin.usernameKeep")}>
        <Input autoComplete="off" value={username} onChange={(event) => setUsername(event.target.value)} />
      </Field>
      <MailboxPasswordInput label={t("mailboxes.login.password")} value={password} onChange={setPassword} />
      <div>
        <Button type="submit" disabled={password === "" || change.isPending}>
          {change.isPending && <Spinner />}
          {change.isPending ? t("mailboxes.login.checking") : t("mailboxes.relogin.save")}
        </Button>
      </div>
      {outcome?.kind === "saved" && <Alert tone="success">{t("mailboxes.relogin.saved")}</Alert>}
      {outcome?.kind === "refused" && (
        <Alert tone="error" title={t("mailboxes.relogin.failed")}>
          {outcome.message}
        </Alert>
      )}
      {outcome?.kind === "failed" && <Alert tone="error">{t("mailboxes.failed")}</Alert>}
    </form>
  );
}
