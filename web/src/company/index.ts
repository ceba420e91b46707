// The company settings page.

export { CompanyPage } from "./company-page";
export {
  limits,
  megabyte,
  megabytesOf,
  settingsBody,
  wholeIn,
  withDefaults,
  type CompanySettings,
  type SettingsChange,
  type TrustedSender,
} from "./settings";
