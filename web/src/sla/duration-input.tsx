import { useState } from "react";
import { useTranslation } from "react-i18next";
import { Input, Select } from "@/ui";
import { shownDuration, typedMinutes, unitFor, type DurationUnit } from "./model";

export interface DurationInputProps {
  /** Minutes, or null for none. */
  value: number | null;
  onChange: (minutes: number | null) => void;
  /** The number input's label; the unit menu is labelled "Unit: {label}". */
  label: string;
  /** Shows the placeholder "none" when empty. */
  optional?: boolean;
  id?: string;
}

/**
 * A number of minutes or hours with its unit menu. While the number has the focus it keeps the text as
 * typed ("1." stays "1."); the minutes it stands for are passed on at once.
 */
export function DurationInput({ value, onChange, label, optional, id }: DurationInputProps) {
  const { t } = useTranslation();
  const [unit, setUnit] = useState<DurationUnit>(() => unitFor(value));
  const [typed, setTyped] = useState<string | null>(null);
  const unitOptions = [
    { value: "1", label: t("sla.units.minutes") },
    { value: "60", label: t("sla.units.hours") },
  ];
  return (
    <div className="flex items-center gap-1.5">
      <Input
        id={id}
        type="number"
        min={0}
        step={unit === 60 ? 0.5 : 1}
        inputMode="decimal"
        aria-label={label}
        placeholder={optional ? t("sla.none") : undefined}
        className="w-24"
        value={typed ?? shownDuration(value, unit)}
        onFocus={(event) => setTyped(event.target.value)}
        onBlur={() => setTyped(null)}
        onChange={(event) => {
          setTyped(event.target.value);
          onChange(typedMinutes(event.target.value, unit));
        }}
      />
      <Select
        className="w-20"
        aria-label={t("sla.unit", { field: label })}
        options={unitOptions}
        value={String(unit)}
        onValueChange={(next) => {
          setTyped(null);
          setUnit(next === "60" ? 60 : 1);
        }}
      />
    </div>
  );
}
