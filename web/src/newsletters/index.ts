// The newsletter sender rules page.

export { NewslettersPage, refreshTickets, type SenderRule, type Verdict } from "./newsletters-page";
