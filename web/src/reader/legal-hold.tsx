// The reader's legal-hold section: the holds that keep this ticket, and the control that places one.
// Only for people who hold privacy.edit; the list asks nothing until the rights have settled.

import { useId } from "react";
import { useTranslation } from "react-i18next";
import { useSettledRights } from "@/app-shell/rights";
import { LegalHoldPlacer, LegalHoldRow, type LegalHold } from "@/privacy";
import { getLegalHolds } from "@/public";

/** The holds in force on a ticket; only those made on this ticket may be released from here. */
export function ticketHoldsInForce(holds: readonly LegalHold[], ticket: string): { hold: LegalHold; mayRelease: boolean }[] {
  return holds.filter((hold) => !hold.released_at).map((hold) => ({ hold, mayRelease: hold.ticket_id === ticket }));
}

export function TicketLegalHold({ ticket, role }: { ticket: string; role: string }) {
  const { rights, settled } = useSettledRights(role);
  const allowed = settled && rights.holds("privacy.edit");
  if (!allowed) return null;
  return <HoldSection ticket={ticket} />;
}

function HoldSection({ ticket }: { ticket: string }) {
  const { t } = useTranslation();
  const titleId = useId();
  const holds = getLegalHolds.useQuery<{ items?: LegalHold[] }>({ ticket_id: ticket }, { meta: { toastHandled: true } });
  const live = ticketHoldsInForce(holds.data?.items ?? [], ticket);
  return (
    <section aria-labelledby={titleId} data-legal-hold className="flex flex-col gap-2 rounded-md border p-3 text-sm">
      <h3 id={titleId} className="font-medium">
        {t("legalHold.title")}
      </h3>
      {holds.isPending && <p>{t("items.loading")}</p>}
      {holds.isError && (
        <p role="alert" className="text-destructive">
          {t("legalHold.loadError")}
        </p>
      )}
      {holds.isSuccess && <p className="text-muted-foreground">{live.length > 0 ? t("legalHold.ticketHeld") : t("legalHold.ticketHint")}</p>}
      {live.length > 0 && (
        <ul className="flex flex-col gap-2">
          {live.map(({ hold, mayRelease }) => (
            <LegalHoldRow key={hold.id} hold={hold} mayRelease={mayRelease} />
          ))}
        </ul>
      )}
      <LegalHoldPlacer ticketId={ticket} />
    </section>
  );
}
