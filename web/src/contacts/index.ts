// The contacts screen: list, card, edits, merge and the contact's tickets.

export { ContactsPage, type ContactsPageProps } from "./contacts-page";
export {
  contactLabel,
  contactListParams,
  contactLongForm,
  contactPatchBody,
  validateContactsSearch,
  type Contact,
  type ContactCompany,
  type ContactsSearch,
} from "./model";
