// The SLA settings: policies and business calendars, and the time-zone picker other settings share.

export { TimeZonePicker, type TimeZonePickerProps } from "./time-zone-picker";
export {
  fallbackTimeZones,
  filterTimeZones,
  offsetMinutes,
  timeZoneOption,
  timeZoneOptions,
  type TimeZoneOption,
  type TimeZoneOptions,
} from "./time-zones";
export { DurationInput, type DurationInputProps } from "./duration-input";
export { CalendarEditor } from "./calendar-editor";
export { PolicyEditor } from "./policy-editor";
export { SlaPage } from "./sla-page";
export {
  calendarBody,
  newCalendarDraft,
  newPolicyDraft,
  policyBody,
  policyToDraft,
  type BusinessCalendar,
  type CalendarDraft,
  type PolicyDraft,
  type SlaPolicy,
} from "./model";
