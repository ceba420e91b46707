// What the list asks the server for, and the pure rules of its header.

import type { TFunction } from "i18next";
import { hasTextSearch, isTrashOrder, sortOrders, ticketStatuses, type InboxView, type SortOrder, type StatusChoice, type TicketStatus } from "../state";

export type ListParams = Record<string, string | number | boolean>;

const doneStatuses: ReadonlySet<string> = new Set(["resolved", "closed"]);

/**
 * The parameters of GET /tickets and GET /tickets/counts: view, the status
 * (not "any"; in a done list only a done status), the stage, the non-empty
 * filters (in the trash only its own orders), and trash.
 */
export function ticketListParams(
  view: InboxView,
  status: StatusChoice | undefined,
  filters: Readonly<Record<string, unknown>>,
  trash: boolean,
  done: boolean,
): ListParams {
  const kept: ListParams = {};
  for (const [name, value] of Object.entries(filters)) {
    if (value === undefined || value === null || value === "") continue;
    if (name === "order" && trash && !isTrashOrder(value as string)) continue;
    kept[name] = value as string | number | boolean;
  }
  const shownStatus = done && status !== undefined && !doneStatuses.has(status) ? undefined : status;
  const params: ListParams = { view };
  if (shownStatus !== undefined && shownStatus !== "any") params.status = shownStatus;
  if (!trash && kept.sent === undefined && shownStatus === undefined) {
    if (done) params.stage = "done";
    else if (!hasTextSearch(kept)) params.stage = "active";
  }
  Object.assign(params, kept);
  if (trash) params.trash = true;
  return params;
}

export type StatusMode = "work" | "done" | "search";

export function statusMode(flags: { done?: boolean; trash?: boolean; sent?: boolean; textSearch: boolean }): StatusMode {
  if (flags.done) return "done";
  if (flags.trash || flags.sent || flags.textSearch) return "search";
  return "work";
}

/** The empty value of the status select; the kit's select needs a non-empty value for it. */
export const defaultStatusValue = "default";

export interface StatusOption {
  value: string;
  label: string;
}

export function statusOptions(mode: StatusMode, t: TFunction): StatusOption[] {
  const first = { work: "inbox.status.active", done: "inbox.status.allDone", search: "inbox.status.any" }[mode];
  const options: StatusOption[] = [{ value: defaultStatusValue, label: t(first) }];
  if (mode === "work") options.push({ value: "any", label: t("inbox.status.any") });
  const statuses: readonly TicketStatus[] = mode === "done" ? ["resolved", "closed"] : ticketStatuses;
  for (const status of statuses) options.push({ value: status, label: t(`ticket.status.${status}`) });
  return options;
}

/** The orders offered: recently updated, by relevance with a text query, and outside the trash the other three. */
export function offeredOrders(q: string | undefined, trash: boolean): SortOrder[] {
  return sortOrders.filter((order) => {
    if (order === "updated") return true;
    if (order === "relevance") return typeof q === "string" && q.trim() !== "";
    return !trash;
  });
}

export interface TitleInput {
  /** "none" for tickets without a group, the ids joined by commas, or nothing. */
  group?: string;
  groups?: string;
  groupNames: ReadonlyMap<string, string>;
  view: InboxView;
  listName?: string;
  trash?: boolean;
  newsletters?: boolean;
  sent?: boolean;
  done?: boolean;
}

const viewNames: Record<InboxView, string> = {
  all: "inbox.view.all",
  mine: "inbox.view.mine",
  unassigned: "inbox.view.unassigned",
};

/** The list's title from its groups part and its list part. */
export function listTitle(input: TitleInput, t: TFunction): string {
  let groupPart: string | undefined;
  if (input.group === "none") groupPart = t("groups.none");
  else {
    const ids = (input.groups ?? "").split(",").filter((id) => id !== "");
    if (ids.length > 0) {
      const name = input.groupNames.get(ids[0]!) ?? t("groups.title");
      groupPart = ids.length > 1 ? t("groups.several", { name, more: ids.length - 1 }) : name;
    }
  }
  let listPart: string | undefined;
  if (input.listName) listPart = input.listName;
  else if (input.trash) listPart = t("inbox.trash");
  else if (input.newsletters) listPart = t("inbox.newsletters");
  else if (input.sent) listPart = t("inbox.sent");
  else if (input.done) listPart = t("inbox.done");
  else if (input.view !== "all") listPart = t(viewNames[input.view]);
  if (groupPart !== undefined && listPart !== undefined) return t("inbox.within", { list: listPart, name: groupPart });
  return groupPart ?? listPart ?? t(viewNames[input.view]);
}

export type TicketState = "done" | "waiting" | "working" | "none";

export function ticketState(status: string, assigneeId: string | null | undefined): TicketState {
  if (status === "resolved" || status === "closed") return "done";
  if (status === "pending") return "waiting";
  if (status === "new") return assigneeId ? "working" : "none";
  return "working";
}

/** Whole days until the purge, rounded up, at least 0. */
export function purgeDays(purgeAt: string, now: number): number {
  const at = Date.parse(purgeAt);
  if (Number.isNaN(at)) return 0;
  return Math.max(0, Math.ceil((at - now) / 86_400_000));
}

export type SlaMark = "overdue" | "soon" | "later";

/** Minutes until the due time, rounded, and its mark. */
export function slaOf(due: string, now: number): { minutes: number; mark: SlaMark } | null {
  const at = Date.parse(due);
  if (Number.isNaN(at)) return null;
  const minutes = Math.round((at - now) / 60_000);
  return { minutes, mark: minutes < 0 ? "overdue" : minutes <= 60 ? "soon" : "later" };
}

export { sortOrders };
