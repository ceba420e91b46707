// The list header's controls: status select and sort order buttons.

import { useMemo } from "react";
import { useTranslation } from "react-i18next";
import { Select, cn } from "@/ui";
import type { SortOrder, StatusChoice } from "../state";
import { defaultStatusValue, offeredOrders, statusOptions, type StatusMode } from "./params";

export interface StatusSelectProps {
  mode: StatusMode;
  status: StatusChoice | undefined;
  onStatus: (status: StatusChoice | undefined) => void;
}

export function StatusSelect({ mode, status, onStatus }: StatusSelectProps) {
  const { t, i18n } = useTranslation();
  // eslint-disable-next-line react-hooks/exhaustive-deps -- the options follow the language
  const options = useMemo(() => statusOptions(mode, t), [mode, t, i18n.language]);
  const value = status !== undefined && options.some((option) => option.value === status) ? status : defaultStatusValue;
  return (
    <Select
      size="sm"
      className="w-auto min-w-32"
      aria-label={t("inbox.status.filter")}
      options={options}
      value={value}
      onValueChange={(next) => onStatus(next === defaultStatusValue ? undefined : (next as StatusChoice))}
    />
  );
}

export interface SortOrderButtonsProps {
  q: string | undefined;
  trash: boolean;
  order: SortOrder | undefined;
  onOrder: (order: SortOrder) => void;
}

export function SortOrderButtons({ q, trash, order, onOrder }: SortOrderButtonsProps) {
  const { t } = useTranslation();
  const offered = offeredOrders(q, trash);
  if (offered.length < 2) return null;
  const pressed = order ?? "updated";
  return (
    <div role="group" aria-label={t("search.order.title")} className="inline-flex overflow-hidden rounded-md border">
      {offered.map((choice) => (
        <button
          key={choice}
          type="button"
          aria-pressed={choice === pressed}
          onClick={() => {
            if (choice !== pressed) onOrder(choice);
          }}
          className={cn(
            "px-2 py-1 text-xs font-medium whitespace-nowrap outline-none not-first:border-s",
            "hover:bg-muted focus-visible:ring-2 focus-visible:ring-ring/50 focus-visible:ring-inset",
            "aria-pressed:bg-accent aria-pressed:text-accent-foreground",
          )}
        >
          {t(`search.order.${choice}`)}
        </button>
      ))}
    </div>
  );
}
