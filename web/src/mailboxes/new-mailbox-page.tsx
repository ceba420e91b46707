// The page that connects a new mailbox: a way back to the mailboxes, the heading and the wizard.

import { Link, useNavigate } from "@tanstack/react-router";
import { ArrowLeft } from "lucide-react";
import { useTranslation } from "react-i18next";
import { ConnectMailboxWizard } from "./connect-wizard";

export function NewMailboxPage() {
  const { t } = useTranslation();
  const navigate = useNavigate();
  return (
    <div className="mx-auto grid w-full max-w-3xl gap-4 p-6">
      <Link
        to="/settings/mailboxes"
        className="inline-flex w-fit items-center gap-1 rounded-md text-sm text-muted-foreground outline-none hover:text-foreground focus-visible:ring-[3px] focus-visible:ring-ring/50"
      >
        <ArrowLeft aria-hidden className="size-4" />
        {t("mailboxes.title")}
      </Link>
      <h1 className="text-xl font-semibold">{t("mailboxes.add")}</h1>
      <ConnectMailboxWizard onDone={() => void navigate({ to: "/settings/mailboxes" })} />
    </div>
  );
}
