// The Afterbuy settings page: connections with their groups, the connection form, token replacement.
// Tokens live only in the form that shows them: no query cache, no kept mutation variables, and the
// idempotency hook that sees them goes with the form.

import { useQueryClient } from "@tanstack/react-query";
import { useId, useMemo, useState, type FormEvent } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "@/app-shell";
import { groupWithDescendants, useGroups } from "@/inbox";
import {
  deleteAfterbuyConnectionsByConnection,
  getAfterbuyConnections,
  postAfterbuyConnections,
  postAfterbuyConnectionsByConnectionTokens,
  putAfterbuyConnectionsByConnection,
  useIdempotencyKey,
} from "@/public";
import { Alert, Button, Checkbox, Field, Input } from "@/ui";
import { afterbuyProblem, coveringGroup, toggleGroup, topChosen, type AfterbuyConnection, type Problem } from "./model";

interface ConnectionsAnswer {
  items?: readonly AfterbuyConnection[];
}

const listKey = getAfterbuyConnections.queryKey();
/** Requests that carry tokens leave nothing behind in the mutation cache. */
const secret = { meta: { toastHandled: true }, gcTime: 0 } as const;

function useRefreshList() {
  const client = useQueryClient();
  return () => client.invalidateQueries({ queryKey: listKey });
}

function ifMatch(version: number, key: string): RequestInit {
  return { headers: { "If-Match": `"${version}"`, "Idempotency-Key": key } };
}

function ProblemText({ problem }: { problem: Problem | undefined }) {
  const { t } = useTranslation();
  if (!problem) return null;
  return <Alert tone="error">{t(problem.key, problem.values)}</Alert>;
}

export interface AfterbuyTokenFieldsProps {
  partner: string;
  account: string;
  onPartner: (value: string) => void;
  onAccount: (value: string) => void;
}

/** The two tokens of the account's XML interface; always empty when they open. */
export function AfterbuyTokenFields({ partner, account, onPartner, onAccount }: AfterbuyTokenFieldsProps) {
  const { t } = useTranslation();
  const common = { type: "password", autoComplete: "new-password", spellCheck: false, maxLength: 500 } as const;
  return (
    <div className="grid gap-3">
      <p className="text-sm text-muted-foreground">{t("afterbuy.tokensHint")}</p>
      <Field label="Partner Token">
        <Input {...common} value={partner} onChange={(event) => onPartner(event.target.value)} />
      </Field>
      <Field label="Account Token">
        <Input {...common} value={account} onChange={(event) => onAccount(event.target.value)} />
      </Field>
    </div>
  );
}

export interface AfterbuyGroupsPickerProps {
  choice: ReadonlySet<string>;
  onChange: (choice: Set<string>) => void;
}

/** The ticket groups in tree order; a chosen group covers its subgroups, which show ticked and disabled. */
export function AfterbuyGroupsPicker({ choice, onChange }: AfterbuyGroupsPickerProps) {
  const { t } = useTranslation();
  const groups = useGroups();
  const hintId = useId();
  const links = useMemo(() => groups.flat.map(({ group }) => group), [groups.flat]);
  return (
    <fieldset aria-describedby={hintId} className="grid gap-2">
      <legend className="mb-1 text-sm font-medium">{t("afterbuy.groups")}</legend>
      <p id={hintId} className="text-xs text-muted-foreground">
        {t("afterbuy.groupsHint")}
      </p>
      <div className="max-h-64 overflow-y-auto rounded-md border p-2">
        {groups.flat.length === 0 ? (
          <p className="text-sm text-muted-foreground">{t("afterbuy.noGroups")}</p>
        ) : (
          <ul className="grid gap-1">
            {groups.flat.map(({ group, depth }) => {
              const cover = coveringGroup(choice, links, group.id);
              const coverName = cover === null ? undefined : (groups.names.get(cover) ?? "—");
              return (
                <li key={group.id} data-group={group.id} style={{ paddingInlineStart: `${depth * 1.25}rem` }}>
                  <label className="flex items-center gap-2 text-sm">
                    <Checkbox
                      checked={cover !== null || choice.has(group.id)}
                      disabled={cover !== null}
                      onChange={() => onChange(toggleGroup(choice, group.id, groupWithDescendants(groups.tree, group.id)))}
                    />
                    <span>{group.name}</span>
                    {coverName !== undefined && <span className="text-muted-foreground">{t("afterbuy.coveredBy", { group: coverName })}</span>}
                  </label>
                </li>
              );
            })}
          </ul>
        )}
      </div>
    </fieldset>
  );
}

/**
 * The groups a save sends: the chosen ids in the groups' tree order (ids no longer known last), without
 * those a chosen ancestor covers already (stale data can hold both).
 */
function sentGroups(choice: ReadonlySet<string>, groups: readonly { id: string; parent_id: string | null }[]): string[] {
  const treeOrder = groups.map((group) => group.id);
  const known = treeOrder.filter((id) => choice.has(id));
  const rest = [...choice].filter((id) => !treeOrder.includes(id));
  return topChosen([...known, ...rest], groups);
}

export interface AfterbuyConnectionFormProps {
  /** The connection to edit; connecting a new account without it. */
  connection?: AfterbuyConnection;
  onDone: () => void;
  onCancel: () => void;
}

export function AfterbuyConnectionForm({ connection, onDone, onCancel }: AfterbuyConnectionFormProps) {
  const { t } = useTranslation();
  const refresh = useRefreshList();
  const keyFor = useIdempotencyKey();
  const groups = useGroups();
  const [name, setName] = useState(connection?.name ?? "");
  const [choice, setChoice] = useState<Set<string>>(() => new Set(connection?.groups ?? []));
  const [partner, setPartner] = useState("");
  const [account, setAccount] = useState("");
  const [problem, setProblem] = useState<Problem | undefined>();
  const create = postAfterbuyConnections.useMutation(secret);
  const save = putAfterbuyConnectionsByConnection.useMutation({ meta: { toastHandled: true } });
  const connecting = !connection;
  const pending = create.isPending || save.isPending;
  const complete = name.trim() !== "" && (!connecting || (partner.trim() !== "" && account.trim() !== ""));

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (!complete || pending) return;
    setProblem(undefined);
    const groupIds = sentGroups(
      choice,
      groups.flat.map(({ group }) => group),
    );
    try {
      if (connection) {
        const body = { name: name.trim(), groups: groupIds };
        await save.mutateAsync({ id: connection.id, data: body, init: ifMatch(connection.version, keyFor(["save", connection.id, body])) });
        toast.success(t("afterbuy.saved"));
      } else {
        const body = { name: name.trim(), groups: groupIds, partner_token: partner.trim(), account_token: account.trim() };
        await create.mutateAsync({ data: body, init: { headers: { "Idempotency-Key": keyFor(["create", body]) } } });
        create.reset();
        toast.success(t("afterbuy.connected"));
      }
      void refresh();
      onDone();
    } catch (error) {
      create.reset();
      setProblem(afterbuyProblem(error));
    }
  };

  return (
    <form
      noValidate
      aria-label={connection ? connection.name : t("afterbuy.new")}
      onSubmit={(event) => void submit(event)}
      className="grid gap-4 rounded-lg border p-4"
    >
      <Field label={t("afterbuy.name")}>
        <Input
          value={name}
          maxLength={200}
          autoComplete="off"
          data-1p-ignore="true"
          data-lpignore="true"
          placeholder="Mein Shop GmbH"
          onChange={(event) => setName(event.target.value)}
        />
      </Field>
      {connecting && <AfterbuyTokenFields partner={partner} account={account} onPartner={setPartner} onAccount={setAccount} />}
      <AfterbuyGroupsPicker choice={choice} onChange={setChoice} />
      <ProblemText problem={problem} />
      <div className="flex gap-2">
        <Button type="submit" disabled={!complete || pending}>
          {t(connecting ? (create.isPending ? "afterbuy.connecting" : "afterbuy.connect") : "afterbuy.save")}
        </Button>
        <Button type="button" variant="outline" onClick={onCancel}>
          {t("afterbuy.cancel")}
        </Button>
      </div>
    </form>
  );
}

function TokensForm({ connection, onClose }: { connection: AfterbuyConnection; onClose: () => void }) {
  const { t } = useTranslation();
  const refresh = useRefreshList();
  const keyFor = useIdempotencyKey();
  const [partner, setPartner] = useState("");
  const [account, setAccount] = useState("");
  const [problem, setProblem] = useState<Problem | undefined>();
  const replace = postAfterbuyConnectionsByConnectionTokens.useMutation(secret);
  const complete = partner.trim() !== "" && account.trim() !== "";

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (!complete || replace.isPending) return;
    setProblem(undefined);
    const body = { partner_token: partner.trim(), account_token: account.trim() };
    try {
      await replace.mutateAsync({ id: connection.id, data: body, init: ifMatch(connection.version, keyFor(["tokens", connection.id, body])) });
      replace.reset();
      toast.success(t("afterbuy.tokensReplaced"));
      void refresh();
      onClose();
    } catch (error) {
      replace.reset();
      setProblem(afterbuyProblem(error));
    }
  };

  return (
    <form noValidate aria-label={t("afterbuy.replaceTokens")} onSubmit={(event) => void submit(event)} className="grid gap-3 rounded-md border p-3">
      <AfterbuyTokenFields partner={partner} account={account} onPartner={setPartner} onAccount={setAccount} />
      <ProblemText problem={problem} />
      <div className="flex gap-2">
        <Button type="submit" disabled={!complete || replace.isPending}>
          {t(replace.isPending ? "afterbuy.connecting" : "afterbuy.replaceTokens")}
        </Button>
        <Button type="button" variant="outline" onClick={onClose}>
          {t("afterbuy.cancel")}
        </Button>
      </div>
    </form>
  );
}

type RowMode = "view" | "edit" | "tokens" | "delete";

function ConnectionRow({ connection }: { connection: AfterbuyConnection }) {
  const { t } = useTranslation();
  const refresh = useRefreshList();
  const keyFor = useIdempotencyKey();
  const groups = useGroups();
  const [mode, setMode] = useState<RowMode>("view");
  const remove = deleteAfterbuyConnectionsByConnection.useMutation({ meta: { toastHandled: true } });
  const links = useMemo(() => groups.flat.map(({ group }) => group), [groups.flat]);
  const chosen = Array.isArray(connection.groups) ? connection.groups : [];
  const summary =
    chosen.length === 0
      ? t("afterbuy.noGroupsChosen")
      : topChosen(chosen, links)
          .map((id) => t("afterbuy.withSubgroups", { group: groups.names.get(id) ?? "—" }))
          .join(", ");

  const disconnect = async () => {
    setMode("view");
    try {
      await remove.mutateAsync({ id: connection.id, init: ifMatch(connection.version, keyFor(["remove", connection.id])) });
      toast.success(t("afterbuy.deleted"));
      void refresh();
    } catch (error) {
      const problem = afterbuyProblem(error);
      toast.error(t(problem.key, problem.values));
    }
  };

  if (mode === "edit") {
    return (
      <li data-connection={connection.id}>
        <AfterbuyConnectionForm connection={connection} onDone={() => setMode("view")} onCancel={() => setMode("view")} />
      </li>
    );
  }

  return (
    <li data-connection={connection.id} className="grid gap-2 rounded-lg border p-4">
      <div className="flex flex-wrap items-start justify-between gap-2">
        <div className="min-w-0">
          <div className="font-medium break-words">{connection.name}</div>
          <div className="text-sm text-muted-foreground" data-connection-groups>
            {summary}
          </div>
          <div className="text-xs text-muted-foreground">{t("afterbuy.tokensSet")}</div>
        </div>
        <div className="flex flex-wrap gap-2">
          <Button type="button" variant="outline" size="sm" onClick={() => setMode("edit")}>
            {t("afterbuy.edit")}
          </Button>
          <Button type="button" variant="outline" size="sm" aria-expanded={mode === "tokens"} onClick={() => setMode(mode === "tokens" ? "view" : "tokens")}>
            {t("afterbuy.replaceTokens")}
          </Button>
          <Button
            type="button"
            variant={mode === "delete" ? "destructive" : "outline"}
            size="sm"
            disabled={remove.isPending}
            onClick={() => (mode === "delete" ? void disconnect() : setMode("delete"))}
          >
            {t(mode === "delete" ? "afterbuy.confirmDelete" : "afterbuy.delete")}
          </Button>
        </div>
      </div>
      {mode === "tokens" && <TokensForm connection={connection} onClose={() => setMode("view")} />}
    </li>
  );
}

export function AfterbuyPage() {
  const { t } = useTranslation();
  const query = getAfterbuyConnections.useQuery<ConnectionsAnswer>();
  const [adding, setAdding] = useState(false);
  const items = Array.isArray(query.data?.items) ? query.data.items : [];

  return (
    <div className="mx-auto grid w-full max-w-3xl gap-4 p-6">
      <div className="grid gap-1">
        <h1 className="text-xl font-semibold">{t("afterbuy.title")}</h1>
        <p className="text-sm text-muted-foreground">{t("afterbuy.lead")}</p>
      </div>
      {adding ? (
        <AfterbuyConnectionForm onDone={() => setAdding(false)} onCancel={() => setAdding(false)} />
      ) : (
        <div>
          <Button type="button" onClick={() => setAdding(true)}>
            {t("afterbuy.add")}
          </Button>
        </div>
      )}
      {query.isPending && <p className="text-sm text-muted-foreground">{t("afterbuy.loading")}</p>}
      {query.isError && <Alert tone="error">{t("afterbuy.loadFailed")}</Alert>}
      {query.isSuccess && items.length === 0 && !adding && <p className="text-sm text-muted-foreground">{t("afterbuy.empty")}</p>}
      {items.length > 0 && (
        <ul aria-label={t("afterbuy.title")} className="grid gap-3">
          {items.map((connection) => (
            <ConnectionRow key={connection.id} connection={connection} />
          ))}
        </ul>
      )}
    </div>
  );
}
