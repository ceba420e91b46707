// The SLA settings' shared pieces: the time-zone picker and its options.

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
