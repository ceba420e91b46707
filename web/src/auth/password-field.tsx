import { Eye, EyeOff } from "lucide-react";
import { useState, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { Field, Input } from "@/ui";

export interface PasswordFieldProps {
  label: ReactNode;
  name: string;
  autoComplete: string;
  value: string;
  onChange: (value: string) => void;
  description?: ReactNode;
  error?: ReactNode;
  aside?: ReactNode;
  autoFocus?: boolean;
  disabled?: boolean;
}

/** A required password input with a switch that shows the typed text. */
export function PasswordField({
  label,
  name,
  autoComplete,
  value,
  onChange,
  description,
  error,
  aside,
  autoFocus = false,
  disabled,
}: PasswordFieldProps) {
  const { t } = useTranslation();
  const [visible, setVisible] = useState(false);
  const Icon = visible ? EyeOff : Eye;
  return (
    <Field
      label={label}
      description={description}
      error={error}
      aside={aside}
      trailing={
        <button
          type="button"
          aria-pressed={visible}
          aria-label={t(visible ? "auth.signIn.hidePassword" : "auth.signIn.showPassword")}
          onClick={() => setVisible((shown) => !shown)}
          className="inline-flex size-8 items-center justify-center rounded-md text-muted-foreground hover:bg-muted hover:text-foreground focus-visible:ring-[3px] focus-visible:ring-ring/50 focus-visible:outline-none"
        >
          <Icon aria-hidden className="size-4" />
        </button>
      }
    >
      <Input
        type={visible ? "text" : "password"}
        name={name}
        autoComplete={autoComplete}
        required
        value={value}
        onChange={(event) => onChange(event.target.value)}
        autoFocus={autoFocus}
        disabled={disabled}
        spellCheck={false}
      />
    </Field>
  );
}
