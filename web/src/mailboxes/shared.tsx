// Pieces the mailboxes page and the connection wizard share: the depth-of-history menu and the
// mailbox password input.

import { useMemo, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { PasswordField } from "@/auth/password-field";
import { Field, Select } from "@/ui";
import { depthOf, depthOptions, depthValue } from "./model";

export interface HistoryDepthMenuProps {
  /** Days of history; null for all mail. */
  value: number | null;
  onChange: (days: number | null) => void;
  hint: ReactNode;
  disabled?: boolean;
}

/** "Depth of history": the fixed choices, and a saved depth outside them offered first. */
export function HistoryDepthMenu({ value, onChange, hint, disabled }: HistoryDepthMenuProps) {
  const { t } = useTranslation();
  const options = useMemo(
    () => depthOptions(value).map((option) => ({ value: option.value, label: t(option.text.key, option.text.values) })),
    [t, value],
  );
  return (
    <Field label={t("history.depth")} description={hint}>
      <Select options={options} value={depthValue(value)} onValueChange={(next) => onChange(depthOf(next))} disabled={disabled} className="w-56" />
    </Field>
  );
}

export interface MailboxPasswordInputProps {
  label: string;
  value: string;
  onChange: (value: string) => void;
  disabled?: boolean;
}

/** The mailbox's password: never filled in by the browser from a saved sign-in, with a switch that shows it. */
export function MailboxPasswordInput({ label, value, onChange, disabled }: MailboxPasswordInputProps) {
  return <PasswordField label={label} name="mailbox-password" autoComplete="new-password" value={value} onChange={onChange} disabled={disabled} />;
}
