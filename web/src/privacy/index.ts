export {
  CompanyLegalHolds,
  ErasurePriorityField,
  ErasureRequests,
  LegalHoldPlacer,
  LegalHoldRow,
  PrivacyPage,
  RetentionTermForm,
  SubjectExports,
} from "./privacy-page";
export { validatePrivacySearch, type LegalHold, type PrivacySearch } from "./model";
