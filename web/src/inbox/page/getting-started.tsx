// What a company without mailboxes sees instead of the inbox.

import { Link } from "@tanstack/react-router";
import { Mail, PenLine, UserPlus, type LucideIcon } from "lucide-react";
import { useTranslation } from "react-i18next";
import { buttonClasses, cn } from "@/ui";

interface Step {
  icon: LucideIcon;
  key: "mailbox" | "people" | "signature";
  to: "/settings/mailboxes/new" | "/settings/people" | "/settings/signatures";
}

const steps: Step[] = [
  { icon: Mail, key: "mailbox", to: "/settings/mailboxes/new" },
  { icon: UserPlus, key: "people", to: "/settings/people" },
  { icon: PenLine, key: "signature", to: "/settings/signatures" },
];

export function GettingStarted() {
  const { t } = useTranslation();
  return (
    <div className="mx-auto flex w-full max-w-2xl flex-col gap-6 px-6 py-10">
      <div className="grid gap-2">
        <h2 className="text-2xl font-semibold">{t("start.title")}</h2>
        <p className="text-muted-foreground">{t("start.text")}</p>
      </div>
      <ol className="grid gap-3">
        {steps.map((step, index) => {
          const primary = index === 0;
          const Icon = step.icon;
          return (
            <li
              key={step.key}
              data-primary={primary || undefined}
              className={cn("flex items-start gap-4 rounded-xl border p-4", primary && "border-primary bg-primary/5")}
            >
              <span
                aria-hidden
                className={cn(
                  "flex size-8 shrink-0 items-center justify-center rounded-full text-sm font-semibold",
                  primary ? "bg-primary text-primary-foreground" : "bg-muted",
                )}
              >
                {index + 1}
              </span>
              <div className="grid min-w-0 flex-1 gap-1">
                <h3 className="flex items-center gap-2 font-medium">
                  <Icon aria-hidden className="size-4 text-muted-foreground" />
                  {t(`start.${step.key}.title`)}
                </h3>
                <p className="text-sm text-muted-foreground">{t(`start.${step.key}.text`)}</p>
              </div>
              <Link to={step.to} className={buttonClasses({ variant: primary ? "default" : "outline", size: "sm" })}>
                {t(`start.${step.key}.action`)}
              </Link>
            </li>
          );
        })}
      </ol>
    </div>
  );
}
