// The company's switch that makes the group's signature part of every message.

import { useMutation, useQueryClient } from "@tanstack/react-query";
import { useId } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "@/app-shell";
import { putTenantSettings } from "@/public";
import { Checkbox } from "@/ui";
import { tenantSettingsKey, useTenantSettings, type TenantSettings } from "./queries";

/** Shown once the company's settings have answered; while a change is saved it shows the new value. */
export function SignatureRequiredSwitch() {
  const { t } = useTranslation();
  const client = useQueryClient();
  const settings = useTenantSettings();
  const hintId = useId();
  const save = useMutation({
    meta: { toastHandled: true },
    mutationFn: (body: { timezone: string; signature_required: boolean }) => putTenantSettings.fetch<TenantSettings>(body),
    onSuccess: (answer) => {
      client.setQueryData(tenantSettingsKey, answer);
      toast.success(t("company.saved"));
    },
    onError: () => toast.error(t("company.saveError")),
  });
  if (!settings.isSuccess) return null;
  const saved = settings.data;
  const required = save.isPending ? save.variables.signature_required : saved.signature_required === true;
  return (
    <div className="grid gap-1 rounded-lg border p-4">
      <label className="flex items-center gap-2 text-sm font-medium">
        <Checkbox
          checked={required}
          disabled={save.isPending}
          aria-describedby={hintId}
          onChange={(event) =>
            save.mutate({
              timezone: typeof saved.timezone === "string" ? saved.timezone : "",
              signature_required: event.target.checked,
            })
          }
        />
        {t("signatures.required.label")}
      </label>
      <p id={hintId} className="ps-6 text-sm text-muted-foreground">
        {t("signatures.required.hint")}
      </p>
    </div>
  );
}
