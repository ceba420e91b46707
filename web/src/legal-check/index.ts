// The Arbiscan legal analysis screen and its PDF report.

export { LegalCheckPage, reportLanguages, type LegalCheckPageProps } from "./legal-check-page";
export { validateLegalCheckSearch, type LegalCheckSearch } from "./model";
