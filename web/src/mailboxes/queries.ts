// The mailboxes page's requests: the list, each mailbox's history settings, reading progress and
// archive import, and what changes them.

import { useQueryClient, type QueryClient } from "@tanstack/react-query";
import {
  getMailAccounts,
  getMailAccountsByAccountHistory,
  getMailAccountsByAccountHistoryImport,
  getMailAccountsByAccountSync,
  postMailAccountsByAccountFileTickets,
  postMailAccountsByAccountHistoryEstimate,
  postMailAccountsByAccountHistoryImportCancel,
  postMailAccountsByAccountHistoryImportPause,
  postMailAccountsByAccountHistoryImportResume,
  putMailAccountsByAccountDefaultGroup,
  putMailAccountsByAccountHistory,
  putMailAccountsByAccountHistoryImport,
  putMailAccountsByAccountLogin,
} from "@/public";
import type { ArchiveImport, Estimate, HistorySettings, Mailbox, SyncProgress } from "./model";

/** The reading progress and the import are polled this often while a panel shows them. */
export const PROGRESS_POLL_MS = 15_000;

export const mailboxesKey = getMailAccounts.queryKey();

interface MailboxesAnswer {
  mail_accounts?: Mailbox[];
}

const noMailboxes: Mailbox[] = [];

export function useMailboxes() {
  const query = getMailAccounts.useQuery<MailboxesAnswer>({ meta: { toastHandled: true } });
  return { ...query, mailboxes: Array.isArray(query.data?.mail_accounts) ? query.data.mail_accounts : noMailboxes };
}

export function refreshMailboxes(client: QueryClient): Promise<void> {
  return client.invalidateQueries({ queryKey: mailboxesKey });
}

function refreshTickets(client: QueryClient): Promise<void> {
  return client.invalidateQueries({ predicate: (query) => typeof query.queryKey[0] === "string" && /^\/tickets(\/|$)/.test(query.queryKey[0]) });
}

/** Saves the group for new tickets; the list is fetched again before the menu is free. */
export function useDefaultGroupChange() {
  const client = useQueryClient();
  return putMailAccountsByAccountDefaultGroup.useMutation({
    meta: { toastHandled: true },
    onSuccess: () => refreshMailboxes(client),
  });
}

export function useFileTickets() {
  const client = useQueryClient();
  return postMailAccountsByAccountFileTickets.useMutation<{ moved: number }>({
    meta: { toastHandled: true },
    onSuccess: () => void refreshTickets(client),
  });
}

export function useHistorySettings(id: string) {
  return getMailAccountsByAccountHistory.useQuery<HistorySettings>(id, { meta: { toastHandled: true } });
}

export function useSaveHistory(id: string) {
  const client = useQueryClient();
  return putMailAccountsByAccountHistory.useMutation<HistorySettings>({
    meta: { toastHandled: true },
    onSuccess: (answer) => client.setQueryData(getMailAccountsByAccountHistory.queryKey(id), answer),
  });
}

export function useEstimate() {
  return postMailAccountsByAccountHistoryEstimate.useMutation<Estimate>({ meta: { toastHandled: true } });
}

/** The reading progress, polled while the calling panel is shown. */
export function useReadingProgress(id: string) {
  return getMailAccountsByAccountSync.useQuery<SyncProgress>(id, { refetchInterval: PROGRESS_POLL_MS, meta: { toastHandled: true } });
}

export function useArchiveImport(id: string) {
  return getMailAccountsByAccountHistoryImport.useQuery<ArchiveImport>(id, { meta: { toastHandled: true } });
}

/** Pause, resume and connections answer the whole import record, which replaces the cached one. */
export function useImportChanges(id: string) {
  const client = useQueryClient();
  const key = getMailAccountsByAccountHistoryImport.queryKey(id);
  const replace = (answer: ArchiveImport) => client.setQueryData(key, answer);
  const pause = postMailAccountsByAccountHistoryImportPause.useMutation<ArchiveImport>({ meta: { toastHandled: true }, onSuccess: replace });
  const resume = postMailAccountsByAccountHistoryImportResume.useMutation<ArchiveImport>({ meta: { toastHandled: true }, onSuccess: replace });
  const connections = putMailAccountsByAccountHistoryImport.useMutation<ArchiveImport>({ meta: { toastHandled: true }, onSuccess: replace });
  const cancel = postMailAccountsByAccountHistoryImportCancel.useMutation<{ trashed: number }>({
    meta: { toastHandled: true },
    onSuccess: () => {
      void client.invalidateQueries({ queryKey: key });
      void client.invalidateQueries({ queryKey: getMailAccountsByAccountSync.queryKey(id) });
      void refreshTickets(client);
    },
  });
  return { pause, resume, connections, cancel, busy: pause.isPending || resume.isPending || connections.isPending || cancel.isPending };
}

/** New sign-in data. The password is in the mutation's variables, so nothing of it is kept after a run. */
export function useLoginChange() {
  const client = useQueryClient();
  return putMailAccountsByAccountLogin.useMutation({
    meta: { toastHandled: true },
    gcTime: 0,
    onSuccess: () => void refreshMailboxes(client),
  });
}
